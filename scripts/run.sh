#!/usr/bin/env bash
# Builds Kalvoran and opens its window with a command line that starts the
# test at once. Without a real modem it starts the virtual modem on a
# pseudo-terminal mapped as that COM port. Without a display it runs the
# window under Xvfb, saves a screenshot and says where.
#
#   scripts/run.sh [--device /dev/ttyUSB0] [ITEMS]
#   ITEMS defaults to com=4#baudrate=115200#handshake=2#modem=WAVECOM
#   KALVORAN_PORTS=DIR scripts/run.sh ...   use the COMn links already in DIR
#   scripts/run.sh --rack   the rack window, kalvoran-rack, against eight
#                           virtual modems in mixed states (scripts/rack-modems.sh);
#                           without a display its screenshot is out/kalvoran-rack.png
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" = "--rack" ]; then
  exec scripts/run-rack.sh
fi

device=""
if [ "${1:-}" = "--device" ]; then
  device=${2:?"--device needs a tty path"}
  shift 2
fi
items=${1:-"com=4#baudrate=115200#handshake=2#modem=WAVECOM"}

scripts/deps.sh run
scripts/build.sh build -- kalvoran kalvoran-modemsim

# The port the items name: the last "com=" item wins, as in the program.
com=4
IFS='#' read -ra parts <<<"$items"
for part in "${parts[@]}"; do
  case "$part" in com=*) value=${part#com=}; com=${value%%=*} ;; esac
done

mkdir -p out
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

if [ -n "$device" ]; then
  ports=$root/out/ports
  mkdir -p "$ports"
  ln -sfn "$device" "$ports/COM$com"
  echo "COM$com is $device"
elif [ -n "${KALVORAN_PORTS:-}" ]; then
  ports=$KALVORAN_PORTS
  echo "Using the ports in $ports"
else
  ports=$root/out/ports
  mkdir -p "$ports"
  build/tools/modemsim/kalvoran-modemsim --link "$ports/COM$com" >out/modemsim.log 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do grep -q '^READY' out/modemsim.log && break; sleep 0.1; done
  grep -q '^READY' out/modemsim.log || { cat out/modemsim.log; echo "the virtual modem did not start" >&2; exit 1; }
  echo "Virtual modem: $(head -1 out/modemsim.log)"
fi
export KALVORAN_PORTS=$ports

headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  display=99
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >out/xvfb.log 2>&1 &
  pids+=($!)
  export DISPLAY=":$display"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
fi

# The log files ("debug4.txt") are written to the current directory: out/.
cd out
if [ "$headless" = 1 ]; then
  QT_QPA_PLATFORM=xcb ../build/kalvoran "$items" &
  app=$!
  pids+=("$app")
  sleep 3
  import -window root -crop 400x277+381+188 +repage kalvoran.png
  echo "No display: the window ran under Xvfb; screenshot saved to $root/out/kalvoran.png"
else
  ../build/kalvoran "$items"
fi
