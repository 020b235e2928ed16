#!/usr/bin/env bash
# kalvoran-rack under Xvfb against the eight virtual modems of
# scripts/rack-modems.sh: waits for the verdicts, saves a screenshot and,
# with --ocr, reads each tile's port and state word back off it with
# tesseract, failing when one does not read as expected.
#   scripts/rack-shot.sh BUILD SHOT [--ocr]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd) shot=$2 ocr=${3:-}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}" $(cat "$work/ports/pids" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$root/scripts/rack-modems.sh" "$build/tools/modemsim/kalvoran-modemsim" "$work/ports"

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
# Its own data folder, so the verdict strips start empty; the window's size is its own default.
DISPLAY=":$display" QT_QPA_PLATFORM=xcb KALVORAN_PORTS=$work/ports XDG_DATA_HOME=$work/data \
  "$build/kalvoran-rack" --health --ports 4-11 --send 0811111111 -- "com=4#baudrate=115200#handshake=2#modem=WAVECOM" \
  >"$work/rack.log" 2>&1 &
pids+=($!)
# The slowest, the OPTION GTM380 with --send, takes some 4 s alone; the
# silent modem's two echo-off tries some 5 s.
sleep "${RACK_WAIT:-12}"
mkdir -p "$(dirname "$shot")"
DISPLAY=":$display" import -window root -crop 1016x600+0+0 +repage "$shot"
echo "screenshot: $shot"
[ "$ocr" = "--ocr" ] || exit 0

# The first tile stands at 18,66 of the window, which stands at the screen's top left.
"$root/scripts/rack-ocr.sh" "$shot" 18 66
