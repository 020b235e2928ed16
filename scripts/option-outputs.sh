#!/usr/bin/env bash
# What a program prints and returns for each command line of a corpus, to
# compare a change of the options with the program before it (the outputs of
# two builds must be the same byte for byte).
#   scripts/option-outputs.sh PROGRAM CORPUS OUT [R]   (R: only the lines marked R)
#   e.g. scripts/option-outputs.sh build/tools/modemsim/kalvoran-modemsim tests/cli/lines/kalvoran-modemsim.lines /tmp/after.txt R
# A corpus line is "R words..." (run it: it ends at once, opening no real
# port) or "P words..." (for a reader of the parsed options only), in shell
# quoting, with $I, $I2 (ITEMS on ports that do not exist) and $DEV (a device
# that does not exist). Durations are masked.
set -uo pipefail
program=$1 corpus=$2 out=$3 only=${4:-}
I='com=/nonexistent/kalvoran/ttyX#baudrate=115200#handshake=2#modem=WAVECOM'
I2='com=/nonexistent/kalvoran/ttyY#baudrate=9600#handshake=0#modem=SIEMENS'
DEV=/nonexistent/kalvoran/ttyZ
err=$(mktemp)
: >"$out"
n=0
while IFS= read -r line; do
  kind=${line:0:1}; words=${line:2}
  [ -n "$only" ] && [ "$kind" != "$only" ] && continue
  eval "set -- $words"
  n=$((n + 1))
  stdout=$(QT_QPA_PLATFORM=offscreen timeout 60 "$program" "$@" 2>"$err"; echo "rc=$?")
  {
    echo "=== $line"
    printf '%s\n' "$stdout" | sed -E 's/"durationMs": ?[0-9]+/"durationMs":N/g; s/[0-9]+ ms/N ms/g; s/(_seconds\{[^}]*\}) [0-9.]+$/\1 N/'
    echo "--- stderr"
    sed -E 's/[0-9]+ ms/N ms/g' "$err"
  } >>"$out"
done <"$corpus"
rm -f "$err"
echo "$n lines -> $out"
