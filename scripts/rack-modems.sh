#!/usr/bin/env bash
# Starts eight virtual modems in mixed states as COM4 to COM11 in DIR (COM10
# left without a modem), for kalvoran-rack's run, screenshot and benchmark:
#   COM4 ready, COM5 SIM PIN, COM6 not registered (OPTION GTM380), COM7 weak signal,
#   COM8 silent, COM9 refuses every PDU (seen with --send), COM10 missing,
#   COM11 store 19/20.
# Writes their process ids to DIR/pids and their transcripts to DIR/COMn.txt
# when they end.
#   scripts/rack-modems.sh MODEMSIM DIR
set -euo pipefail
modemsim=$1 dir=$2
mkdir -p "$dir"
rm -f "$dir"/COM* "$dir/pids"
start() {
  local com=$1; shift
  "$modemsim" --link "$dir/COM$com" --transcript "$dir/COM$com.txt" "$@" >"$dir/modem$com.log" 2>&1 &
  echo $! >>"$dir/pids"
}
start 4 --profile WAVECOM_M1306B
start 5 --profile SIEMENS --sim pin
start 6 --profile OPTION_GTM380 --registration none
start 7 --profile SIMCOM_SIM800C --signal 5
start 8 --silent
start 9 --profile UBLOX_TOBY_L201 --refuse-pdu 331
start 11 --profile WAVECOM --store 19/20
for com in 4 5 6 7 8 9 11; do
  for _ in $(seq 50); do grep -q '^READY' "$dir/modem$com.log" && break; sleep 0.1; done
  grep -q '^READY' "$dir/modem$com.log" || { cat "$dir/modem$com.log" >&2; echo "COM$com did not start" >&2; exit 1; }
done
