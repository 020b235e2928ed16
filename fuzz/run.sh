#!/usr/bin/env bash
# Runs each fuzz target for a bounded time on a copy of its seed corpus.
#
#   fuzz/run.sh BUILD_DIR [SECONDS_EACH=60]
#
# BUILD_DIR is a build directory configured with clang and -DKALVORAN_FUZZ=ON
# in which fuzz_commandline, fuzz_encoder, fuzz_status_report, fuzz_deliver,
# fuzz_receive, fuzz_check_replies, fuzz_check_reader, fuzz_check_ussd and fuzz_network are built.
#
# First each target replays the inputs of fuzz/regressions/<target>/, once
# each: inputs that once failed, and inputs too large to be worth mutating
# (they would slow every execution down), all of which must pass. Then it
# fuzzes for SECONDS_EACH. The corpora in the repository stay untouched:
# each target works in
# BUILD_DIR/fuzz-work/<target>/ (corpus/ the copy it grows, log the fuzzer's
# output, crash-*, timeout-*, oom-* and leak-* any failing input). Prints one
# line per target and exits non-zero if any target failed or did not run.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS_EACH=60]" >&2
  exit 2
fi
build_dir=$(cd "$1" 2>/dev/null && pwd) || { echo "no build directory: $1" >&2; exit 2; }
seconds=${2:-60}
case "$seconds" in
  '' | *[!0-9]*) echo "SECONDS_EACH must be a whole number: $seconds" >&2; exit 2 ;;
esac
fuzz_dir=$(cd "$(dirname "$0")" && pwd)

failed=0
for target in fuzz_commandline fuzz_encoder fuzz_status_report fuzz_deliver fuzz_receive fuzz_check_replies fuzz_check_reader fuzz_check_ussd fuzz_network; do
  binary="$build_dir/fuzz/$target"
  work="$build_dir/fuzz-work/$target"
  if [ ! -x "$binary" ]; then
    echo "fuzz $target: not built ($binary)"
    failed=1
    continue
  fi
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp -R "$fuzz_dir/corpus/$target/." "$work/corpus/"

  regressions=()
  if [ -d "$fuzz_dir/regressions/$target" ]; then
    while IFS= read -r -d '' input; do regressions+=("$input"); done \
      < <(find "$fuzz_dir/regressions/$target" -type f -print0 | sort -z)
  fi
  failing=0
  : >"$work/regressions.log"
  for input in "${regressions[@]}"; do
    if ! "$binary" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/" "$input" >"$work/replay.log" 2>&1; then
      failing=$((failing + 1))
      echo "fuzz $target: FAILED on regression input $input"
      grep -a -E 'invariant failed|ERROR: |runtime error' "$work/replay.log" | head -n 3 | sed 's/^/  /'
    fi
    cat "$work/replay.log" >>"$work/regressions.log"
  done
  rm -f "$work/replay.log"
  if [ ${#regressions[@]} -gt 0 ]; then
    echo "fuzz $target: $((${#regressions[@]} - failing)) of ${#regressions[@]} regression inputs pass"
    [ "$failing" -eq 0 ] || failed=1
  fi

  "$binary" "$work/corpus" \
    -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/" >"$work/log" 2>&1
  status=$?

  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
  coverage=$(grep -a -E '^#[0-9]+.* cov: ' "$work/log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+')
  artifacts=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
                   -o -name 'leak-*' \) | sort)
  echo "fuzz $target: ${executions:-0} executions, ${coverage:-no coverage reported}"
  if [ "$status" -ne 0 ] || [ -z "$executions" ]; then
    failed=1
    echo "fuzz $target: FAILED (exit $status), log: $work/log"
    grep -a -E 'invariant failed|ERROR: |runtime error' "$work/log" | head -n 3 | sed 's/^/  /'
    for artifact in $artifacts; do echo "  input: $artifact"; done
  fi
done
exit "$failed"
