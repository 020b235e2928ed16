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

# The tiles are 236 by 150 with 8 between them, the first at 18,66: the
# port at a tile's top left, its state word on colour at the top right.
expected=("COM4 ready" "COM5 cannot send" "COM6 cannot send" "COM7 degraded" "COM8 cannot send"
  "COM9 cannot send" "COM10 cannot send" "COM11 degraded")
failed=0
export OMP_THREAD_LIMIT=1  # tesseract on a line of text: its threads only cost
for i in "${!expected[@]}"; do
  x=$((18 + 244 * (i % 4))) y=$((66 + 158 * (i / 4)))
  convert "$shot" -crop "90x24+$((x + 4))+$y" +repage -colorspace Gray -resize 400% -threshold 50% \
    -bordercolor white -border 20 "$work/port.png"
  # White on colour: all but the white text turns black, then the image is turned over.
  convert "$shot" -crop "120x24+$((x + 114))+$y" +repage -colorspace Gray -threshold 97% -negate -resize 400% \
    -bordercolor white -border 20 "$work/state.png"
  port=$(tesseract "$work/port.png" - --psm 7 -c tessedit_char_whitelist=COM0123456789 2>/dev/null | head -n1)
  state=$(tesseract "$work/state.png" - --psm 7 2>/dev/null | head -n1 | tr -d '[]|')
  read=$(echo "$port $state" | tr -s ' ' | sed 's/^ //; s/ $//')
  if [ "$read" = "${expected[$i]}" ]; then echo "tile $i: $read"; else echo "tile $i: read \"$read\", expected \"${expected[$i]}\""; failed=1; fi
done
exit $failed
