#!/usr/bin/env bash
# The Windows programs of out/windows/kalvoran/ under Wine, against virtual
# modems behind the Wine prefix's COM ports (pseudo-terminals):
#  - the window: SUCCESS in its three result fields, read off a screenshot
#    by OCR; START TEST clicked, then Tab, Tab, Space sends the test message;
#    a silent modem and a missing port show their messages, and a silent
#    modem on a port with a real serial device's lines (KALVORAN_TTY_LINES)
#    too, the window's process ending once it is closed;
#  - kalvoran-check.exe: nine ports at once with --json --health, a missing
#    port, --trace, and a silent modem on a real device's lines.
# Sourced names come from scripts/wine-env.sh; the caller has run wine_setup
# and wine_display and set KALVORAN_MODEMSIM.
#   tests/windows/proofs.sh LAYOUT WORKDIR
set -euo pipefail
layout=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env.sh"
wine_setup "$(dirname "$WINEPREFIX")"
[ -n "${DISPLAY:-}" ] || wine_display
# A server the headless tests left running (the prefix's services keep it)
# holds a desktop without the display: a window started in it is never
# drawn. The window's proofs start a server of their own, on the display.
"$wineserver" -k 2>/dev/null || true
timeout 60 "$wineserver" -w || true
mkdir -p "$work"
source "$here/proof-tally.sh"

# --- the window -------------------------------------------------------------

window_id=
window_pid=

# Starts the window with a command line, in WORKDIR (its log goes there),
# and waits for it to be shown.
open_window() {
  (cd "$work" && exec env ${window_preload:+LD_PRELOAD=$window_preload} "$wine" "$layout/kalvoran.exe" "$1" \
    </dev/null >/dev/null 2>&1) &
  window_pid=$!
  window_id=
  for _ in $(seq 150); do
    window_id=$(xdotool search --onlyvisible --name '^Kalvoran$' 2>/dev/null | head -n1 || true)
    [ -n "$window_id" ] && return 0
    sleep 0.2
  done
  return 1
}

close_window() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  wait "$window_pid" 2>/dev/null || true
  window_pid=
  window_id=
}

# The window's picture, and what OCR reads in a field of it: X Y WIDTH
# HEIGHT in the window's own pixels (the result fields stand at 128,160,
# 128,184 and 128,208, inside the frames they are drawn with).
shoot() { import -window "$window_id" "$work/window.png" 2>/dev/null; }
read_field() {
  convert "$work/window.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -resize 400% \
    -threshold 60% "$work/field.png" 2>/dev/null
  # The field's right edge may read as a bar or a bracket: it is no text.
  tesseract "$work/field.png" - --psm 7 2>/dev/null | tr -d '\f' | head -n1 | sed 's/[][|)( ]*$//'
}
fields() { echo "$(read_field 130 161 200 17)|$(read_field 130 185 200 17)|$(read_field 130 209 200 17)"; }

# Waits until the three fields read as expected (an extended regex).
wait_for_fields() {
  local want=$1 seen=
  for _ in $(seq 40); do
    shoot && seen=$(fields)
    grep -Eq "$want" <<<"$seen" && { echo "$seen"; return 0; }
    sleep 0.5
  done
  echo "$seen"
  return 1
}

transcript=$work/com4-transcript.bin
wine_modem 4 --transcript "$transcript"
if ! open_window "com=4#baudrate=115200#handshake=2#modem=WAVECOM"; then
  fail "the window titled Kalvoran was not shown"
else
  pass "the window titled Kalvoran is shown"
  if seen=$(wait_for_fields '^SUCCESS\|SUCCESS\|SUCCESS$'); then
    pass "the three result fields read SUCCESS ($seen)"
    cp "$work/window.png" "$layout/../kalvoran-wine.png"
  else
    fail "the result fields read '$seen', not SUCCESS three times"
  fi
  # START TEST again by mouse; once it has run, Tab, Tab, Space reach the
  # test send. Without a window manager the window takes the focus itself.
  eval "$(xdotool getwindowgeometry --shell "$window_id")"
  xdotool mousemove $((X + 184)) $((Y + 111)) click 1
  sleep 1
  if wait_for_fields '^SUCCESS\|SUCCESS\|SUCCESS$' >/dev/null; then
    pass "START TEST clicked ends in SUCCESS again"
  else
    fail "START TEST by mouse did not end in SUCCESS"
  fi
  xdotool windowfocus "$window_id" 2>/dev/null || true
  xdotool key --delay 200 Tab Tab space
  sleep 3
  if xwininfo -id "$window_id" 2>/dev/null | grep -q 'IsViewable'; then
    pass "the window stays shown after the test send"
  else
    fail "the window is gone after the test send"
  fi
fi
close_window
wine_unplug 4
# The click ran the self-test a second time: the modem took ATE0 twice.
if [ "$(grep -ao 'ATE0' "$transcript" 2>/dev/null | wc -l)" -ge 2 ]; then
  pass "the click on START TEST ran the self-test again"
else
  fail "the modem took ATE0 fewer than twice: the click ran no self-test"
fi
if grep -aq 'AT+CMGS=97' "$transcript" 2>/dev/null; then
  pass "the modem received AT+CMGS=97"
else
  fail "the modem did not receive AT+CMGS=97: $(tr '\r\032' '|#' <"$transcript" 2>/dev/null | head -c 400)"
fi

wine_modem 4 --silent
if open_window "com=4#baudrate=115200#handshake=2#modem=WAVECOM" &&
  seen=$(wait_for_fields '^Modem ERROR COM4'); then
  pass "a modem that never answers: $seen"
else
  fail "a modem that never answers: the AT field reads '${seen:-nothing}'"
fi
close_window
wine_unplug 4

# The same on a port with a real serial device's modem lines
# (tests/windows/tty_lines.c, built by the caller): Wine's line-event wait
# is pending there when the self-test closes the port, and the close still
# ends. Closed as a user closes it (WM_CLOSE), the window's process ends.
if [ -n "${KALVORAN_TTY_LINES:-}" ]; then
  wine_modem 4 --silent  # COM4: OCR reads its digit surely
  window_preload=$KALVORAN_TTY_LINES
  if open_window "com=4#baudrate=115200#handshake=2#modem=WAVECOM" &&
    seen=$(wait_for_fields '^Modem ERROR COM4'); then
    pass "a silent modem on a real device's lines: $seen"
    timeout 30 "$wine" taskkill /IM kalvoran.exe </dev/null >/dev/null 2>&1 || true
    ended=no
    for _ in $(seq 100); do
      kill -0 "$window_pid" 2>/dev/null || { ended=yes; break; }
      sleep 0.1
    done
    if [ "$ended" = yes ]; then
      pass "closed, the window's process ended within 10 s"
    else
      fail "closed, the window's process still runs after 10 s (the port's close never returned)"
    fi
  else
    fail "a silent modem on a real device's lines: the AT field reads '${seen:-nothing}'"
  fi
  window_preload=
  close_window
  wine_unplug 4
fi

if open_window "com=4#baudrate=115200#handshake=2#modem=WAVECOM" &&
  seen=$(wait_for_fields '^Error Access com 4'); then
  pass "a missing port: $seen"
else
  fail "a missing port: the AT field reads '${seen:-nothing}'"
fi
close_window

# --- kalvoran-check.exe -------------------------------------------------------

check() { (cd "$work" && timeout 120 "$wine" "$layout/kalvoran-check.exe" "$@" </dev/null); }

for n in $(seq 4 12); do wine_modem "$n"; done
status=0
check --json --health --ports 4-12 "baudrate=115200#handshake=2#modem=WAVECOM" >"$work/rack.jsonl" 2>"$work/rack.err" ||
  status=$?
if [ "$status" = 0 ] && python3 - "$work/rack.jsonl" <<'EOF'; then
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
ports = sorted(int(l["port"]) for l in lines)
assert ports == list(range(4, 13)), ports
for l in lines:
    assert (l["at"], l["reading"], l["sending"]) == ("SUCCESS",) * 3, l
    assert l["health"]["manufacturer"], l
EOF
  pass "kalvoran-check.exe --json --health --ports 4-12: nine lines, three SUCCESS each, exit 0"
else
  fail "kalvoran-check.exe on nine ports: exit $status; $(head -c 600 "$work/rack.jsonl") $(head -c 300 "$work/rack.err")"
fi

status=0
check --json --ports 13 "modem=WAVECOM" >"$work/missing.jsonl" 2>"$work/missing.err" || status=$?
if [ "$status" = 2 ] && grep -q '"reason": "' "$work/missing.jsonl"; then
  pass "a missing port: exit 2, $(grep -o '"reason": "[^"]*"' "$work/missing.jsonl")"
else
  fail "a missing port: exit $status; $(cat "$work/missing.jsonl" "$work/missing.err" | head -c 400)"
fi

status=0
check --trace "com=12#baudrate=115200#modem=WAVECOM" >"$work/trace.out" 2>"$work/trace.err" || status=$?
if [ "$status" = 0 ] && grep -q 'AT+CMGS=?' "$work/trace.err" && grep -q 'OK' "$work/trace.err"; then
  pass "--trace shows the conversation ($(wc -l <"$work/trace.err") lines)"
else
  fail "--trace: exit $status; $(head -c 400 "$work/trace.err")"
fi
for n in $(seq 4 12); do wine_unplug "$n"; done

# kalvoran-check on a silent modem with a real serial device's lines: the
# self-test gives up and the process ends within its own bound, not the
# run's.
if [ -n "${KALVORAN_TTY_LINES:-}" ]; then
  wine_modem 6 --silent
  status=0
  started=$(date +%s)
  LD_PRELOAD=$KALVORAN_TTY_LINES check --ports 6 "baudrate=115200#handshake=2#modem=WAVECOM" >"$work/lines.out" \
    2>"$work/lines.err" || status=$?
  took=$(($(date +%s) - started))
  if [ "$status" = 2 ] && [ "$took" -lt 60 ]; then
    pass "kalvoran-check on a silent modem with a real device's lines: exit 2 after $took s"
  else
    fail "kalvoran-check on a silent modem with a real device's lines: exit $status after $took s"
  fi
  wine_unplug 6
fi

echo "Windows proofs: $failures failed"
[ "$failures" = 0 ]
