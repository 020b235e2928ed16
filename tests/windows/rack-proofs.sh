#!/usr/bin/env bash
# kalvoran-rack.exe of out/windows/kalvoran/ under Wine, on a display,
# against the eight virtual modems of scripts/rack-modems.sh in mixed states
# behind the Wine prefix's COM4 to COM11 (COM10 left without a modem): OCR
# reads each tile's port and state word off the window's picture, which is
# left in out/windows/kalvoran-rack-wine.png.
# Sourced names come from scripts/wine-env.sh; the caller has run wine_setup
# and set KALVORAN_MODEMSIM.
#   tests/windows/rack-proofs.sh LAYOUT WORKDIR
set -euo pipefail
layout=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/scripts/wine-env.sh"
wine_setup "$(dirname "$WINEPREFIX")"
[ -n "${DISPLAY:-}" ] || wine_display
# A server the headless tests left running holds a desktop without the
# display (see proofs.sh): this window starts a server of its own.
"$wineserver" -k 2>/dev/null || true
timeout 60 "$wineserver" -w || true
rm -rf "$work"
mkdir -p "$work"
shot=$layout/../kalvoran-rack-wine.png
rm -f "$shot"
rack_pid=
stop() {
  [ -n "$rack_pid" ] && kill "$rack_pid" 2>/dev/null || true
  for pid in $(cat "$work/ports/pids" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  for n in $(seq 4 11); do rm -f "$WINEPREFIX/dosdevices/com$n"; done
  wine_cleanup
}
trap stop EXIT

# The modems of the Linux rack, each COM port of the prefix linked to its
# pseudo-terminal.
"$root/scripts/rack-modems.sh" "$KALVORAN_MODEMSIM" "$work/ports"
for n in $(seq 4 11); do
  rm -f "$WINEPREFIX/dosdevices/com$n"
  [ -e "$work/ports/COM$n" ] && ln -s "$(readlink -f "$work/ports/COM$n")" "$WINEPREFIX/dosdevices/com$n"
done
# The verdict strips start empty.
rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/kalvoran-rack

(cd "$work" && exec "$wine" "$layout/kalvoran-rack.exe" --health --ports 4-11 --send 0811111111 -- \
  "com=4#baudrate=115200#handshake=2#modem=WAVECOM" </dev/null >"$work/rack.log" 2>&1) &
rack_pid=$!
# Qt for Windows adds the application's name to the title.
window=
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --name '^Kalvoran Rack( - Kalvoran)?$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "FAIL: the window titled Kalvoran Rack was not shown: $(grep -av '^ *0' "$work/rack.log" | head -c 400)"; exit 1; }
echo "PASS: the window titled Kalvoran Rack is shown"

# The verdicts: the silent modem's two echo-off tries take the longest.
# Until no tile shows the colour of "checking", the picture is not read.
checking() {
  [ "$(convert "$1" -fuzz 4% -fill black +opaque '#1565c0' -fill white -opaque '#1565c0' \
    -format '%[fx:mean>0]' info: 2>/dev/null)" != 0 ]
}
read_ok=no
started=$(date +%s)
while [ $(($(date +%s) - started)) -lt 90 ]; do
  sleep 2
  import -window "$window" "$work/rack.png" 2>/dev/null || continue
  checking "$work/rack.png" && continue
  # Without a window manager the window has no frame: the first tile stands
  # at the window's 18,66, as on Linux under Xvfb; Wine draws the state
  # words' edges darker than Linux does.
  if "$root/scripts/rack-ocr.sh" "$work/rack.png" 18 66 85 >"$work/ocr.txt"; then
    read_ok=yes
    break
  fi
done
cp "$work/rack.png" "$shot"
cat "$work/ocr.txt"
echo "screenshot: $shot"
if [ "$read_ok" = yes ]; then
  echo "PASS: OCR reads every tile's port and state word after $(($(date +%s) - started)) s"
else
  echo "FAIL: the tiles did not read as expected within 90 s"
  exit 1
fi
