#!/usr/bin/env bash
# kalvoran-check.exe --recover's USB steps under Wine, on the recorded
# device tree (KALVORAN_CFGMGR, tests/fixtures/cfgmgr/modem-on-hub.txt):
# a dead modem behind a COM port of a composite USB stick on port 2 of a
# root hub. Each run's calls are written down; when the one that would
# bring the modem back is seen, a healthy modem of the same IMEI is
# plugged in behind the same COM port, as Windows would enumerate it.
#  - usb-reset restarts exactly the COM port's parent device, and the
#    modem is found again: mended by usb-reset, exit 0;
#  - port-power with --port-power-map cycles exactly the listed hub port;
#  - without Administrator rights usb-reset is held as `privilege` with the
#    command to run, and nothing is asked of the tree but the rights;
#  - a stick that comes back from usb-reset as its storage device (another
#    product at its hub port, no COM port) is reported as in storage mode.
# Sourced names come from scripts/wine-env.sh; the caller has run
# wine_setup and set KALVORAN_MODEMSIM.
#   tests/windows/usb-proofs.sh KALVORAN-CHECK.EXE WORKDIR
set -euo pipefail
exe=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env.sh"
wine_setup "$(dirname "$WINEPREFIX")"
rm -rf "$work"
mkdir -p "$work"
source "$here/proof-tally.sh"
stick='USB\VID_12D1&PID_1001\5&1B2C3D4E&0&2'
hub='USB\ROOT_HUB30\4&2A5F6D1&0&0'
restart="CM_Query_And_Remove_SubTree+CM_Setup_DevNode $stick -> done"
cycle="IOCTL_USB_HUB_CYCLE_PORT $hub port 2 -> done"
# The self-test's commands up to AT; the modem is dead from AT+CMGL=? on.
dead=(--hang never --hang-after 7)

# One run: its own copy of the tree, the stick's modem interface behind COMn
# (and $tree_line added to the tree when given).
start() { # NAME N RIGHTS ARGS...
  local name=$1 n=$2 rights=$3; shift 3
  sed -e "s/port=COM4\$/port=COM$n/" -e "s/^rights .*/rights $rights/" \
    "$here/../fixtures/cfgmgr/modem-on-hub.txt" >"$work/$name.tree"
  [ -z "${tree_line:-}" ] || echo "$tree_line" >>"$work/$name.tree"
  : >"$work/$name.calls"
  # The exit code is written whatever it is: under errexit a failing run
  # would end the subshell before it.
  (cd "$work" && status=0 && KALVORAN_UNDER_TEST=1 KALVORAN_CFGMGR=$(windows_path "$work/$name.tree") \
    KALVORAN_CFGMGR_LOG=$(windows_path "$work/$name.calls") \
    timeout 200 "$wine" "$exe" --recover --json --reboot-wait 4 "$@" "com=$n" </dev/null \
    >"$work/$name.out" 2>"$work/$name.err" || status=$?
    echo "$status" >"$work/$name.status") &
}
recovery() { # NAME [note]: "class fixedBy held-reason steps..." of the port's JSON, or its note
  tr -d '\r' <"$work/$1.out" | python3 -c '
import json, sys
for line in sys.stdin:
    line = line.strip()
    if not line.startswith("{"): continue
    r = json.loads(line).get("recovery") or {}
    held = (r.get("held") or {}).get("reason")
    if sys.argv[1:]: print(r.get("note", ""))
    else: print(r.get("class"), r.get("fixedBy"), held, *[s["step"] for s in r.get("steps", [])])' "${@:2}"
}
count() { grep -cF -- "$1" "$2" || true; }

wine_modem 31 --imei 356938035643801 "${dead[@]}"
wine_modem 32 --imei 356938035643802 "${dead[@]}"
wine_modem 33 --imei 356938035643803 "${dead[@]}"
wine_modem 34 --imei 356938035643804 "${dead[@]}"
printf 'COM32 %s 2  # the stick\n' "$hub" >"$work/ports.map"
start reset 31 administrator --recover-up-to usb-reset
start power 32 administrator --recover-up-to port-power --port-power-map "$(windows_path "$work/ports.map")"
start denied 33 user --recover-up-to usb-reset
tree_line="storage $stick USB\\VID_12D1&PID_1F01\\5&1B2C3D4E&0&2" start storage 34 administrator --recover-up-to usb-reset
reset_plugged=0 power_plugged=0
for _ in $(seq 2000); do
  if [ $reset_plugged = 0 ] && grep -qF -- "$restart" "$work/reset.calls"; then
    wine_unplug 31 && wine_modem 31 --imei 356938035643801 && reset_plugged=1
  fi
  if [ $power_plugged = 0 ] && grep -qF -- "$cycle" "$work/power.calls"; then
    wine_unplug 32 && wine_modem 32 --imei 356938035643802 && power_plugged=1
  fi
  [ -f "$work/reset.status" ] && [ -f "$work/power.status" ] && [ -f "$work/denied.status" ] &&
    [ -f "$work/storage.status" ] && break
  sleep 0.1
done

seen=$(recovery reset)
if [ "$(cat "$work/reset.status")" = 0 ] && [[ "$seen" == *" usb-reset None escape "*" reboot usb-reset" ]] &&
  [ "$(count "CM_Query_And_Remove_SubTree" "$work/reset.calls")" = 1 ] && [ "$(count "$restart" "$work/reset.calls")" = 1 ] &&
  [ "$(count IOCTL "$work/reset.calls")" = 0 ]; then
  pass "usb-reset restarts the COM port's parent device alone, and the modem is found again"
else
  fail "usb-reset: exit $(cat "$work/reset.status"), $seen; $(cat "$work/reset.calls" "$work/reset.err" | head -c 1500)"
fi
seen=$(recovery power)
if [ "$(cat "$work/power.status")" = 0 ] && [[ "$seen" == *" port-power None escape "*" usb-reset usb-reauth port-power" ]] &&
  [ "$(count IOCTL "$work/power.calls")" = 1 ] && [ "$(count "$cycle" "$work/power.calls")" = 1 ]; then
  pass "port-power cycles the hub port --port-power-map lists, and only that one"
else
  fail "port-power: exit $(cat "$work/power.status"), $seen; $(cat "$work/power.calls" "$work/power.err" | head -c 1500)"
fi
seen=$(recovery denied)
if [ "$(cat "$work/denied.status")" = 1 ] && [[ "$seen" == *" None privilege escape "*" reboot usb-reset" ]] &&
  [[ "$(recovery denied note)" == *"usb-reset needs Administrator rights, which kalvoran-check never takes itself: pnputil /restart-device \"$stick\""* ]] &&
  [ "$(count "CheckTokenMembership Administrators -> no" "$work/denied.calls")" = 1 ] &&
  [ "$(count "CM_Query_And_Remove_SubTree" "$work/denied.calls")" = 0 ]; then
  pass "without Administrator rights usb-reset is held as privilege, with the command to run, and nothing is restarted"
else
  fail "privilege: exit $(cat "$work/denied.status"), $seen; $(cat "$work/denied.out" "$work/denied.calls" | head -c 1500)"
fi
seen=$(recovery storage)
if [ "$(cat "$work/storage.status")" = 1 ] && [[ "$seen" == *" None exhausted escape "*" reboot usb-reset" ]] &&
  grep -qF 'storage mode (12d1:1f01, no tty)' "$work/storage.out" &&
  [ "$(count "$restart" "$work/storage.calls")" = 1 ]; then
  pass "a stick back from usb-reset as its storage device is reported in storage mode"
else
  fail "storage mode: exit $(cat "$work/storage.status"), $seen; $(cat "$work/storage.out" "$work/storage.calls" | head -c 1500)"
fi
[ "$failures" = 0 ] || { echo "$failures USB proof(s) failed"; exit 1; }
