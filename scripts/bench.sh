#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in bench/ and runs each,
# printing every figure beside the limit it is measured against. A few
# minutes in all; nothing here passes or fails on a timing.
#   scripts/bench.sh [DIR]   build directory, default build/
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
export QT_QPA_PLATFORM=offscreen
section() { printf '\n==== %s ====\n' "$*"; }

scripts/deps.sh test
benches=(kalvoran-bench-link kalvoran-bench-startup kalvoran-bench-rack kalvoran-bench-device-scan kalvoran-bench-recovery kalvoran-bench-scan kalvoran-bench-pdu kalvoran-bench-balance)
scripts/build.sh "$dir" -- "${benches[@]}"
bin=$dir/bench

section "machine"
echo "$(nproc) cores, $(uname -sr), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"

section "self-test per model, marker latency, flood, idle wait (kalvoran-bench-link)"
"$bin/kalvoran-bench-link" --runs 20 --exchanges 200

section "start-up and resident memory (kalvoran-bench-startup)"
"$bin/kalvoran-bench-startup" --samples 10

section "kalvoran-check over racks of 1 to 256 modems, and --repeat 1000 (kalvoran-bench-rack)"
"$bin/kalvoran-bench-rack" --delay 200 --repeat 1000

section "kalvoran-check --scan over 64 modems, half of them silent (kalvoran-bench-device-scan)"
"$bin/kalvoran-bench-device-scan" --rounds 3

section "kalvoran-check --recover: each hang alone, 16 hung in a rack of 64 (kalvoran-bench-recovery)"
"$bin/kalvoran-bench-recovery" --rounds 1

section "receive handler cost per byte (kalvoran-bench-scan)"
"$bin/kalvoran-bench-scan" --benchmark_color=false

section "PDU encoding beside the tests' decoder (kalvoran-bench-pdu)"
"$bin/kalvoran-bench-pdu" --benchmark_color=false --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2

section "the USSD balance reader per recorded answer and over long texts (kalvoran-bench-balance)"
"$bin/kalvoran-bench-balance" --benchmark_color=false
