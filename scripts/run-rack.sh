#!/usr/bin/env bash
# scripts/run.sh --rack: builds kalvoran-rack and opens it against eight
# virtual modems in mixed states (scripts/rack-modems.sh). Without a display
# it runs under Xvfb and saves a screenshot to out/kalvoran-rack.png.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/deps.sh run
scripts/build.sh build -- kalvoran kalvoran-rack kalvoran-modemsim
if [ -z "${DISPLAY:-}" ]; then
  scripts/rack-shot.sh build "$root/out/kalvoran-rack.png"
  echo "No display: the rack window ran under Xvfb; screenshot saved to $root/out/kalvoran-rack.png"
  exit 0
fi
ports=$root/out/rack-ports
trap 'kill $(cat "$ports/pids") 2>/dev/null || true' EXIT
scripts/rack-modems.sh build/tools/modemsim/kalvoran-modemsim "$ports"
KALVORAN_PORTS=$ports build/kalvoran-rack --health --ports 4-11 --send 0811111111 -- \
  "com=4#baudrate=115200#handshake=2#modem=WAVECOM"
