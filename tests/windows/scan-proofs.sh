#!/usr/bin/env bash
# kalvoran-check.exe --scan under Wine, against virtual modems behind the
# Wine prefix's COM ports (pseudo-terminals, which carry no USB identity):
#  - every port is listed with its state and without a USB identity;
#  - --map DIR --map-by sim keeps only its file in DIR and, scan after scan,
#    reports new modems, a SIM moved from one COM port to another, and a
#    modem gone, in text and in JSON;
#  - --ports scan --map DIR checks the map's present modems alone;
#  - names Windows opens as other devices (NUL, \\.\COM9) are listed as
#    device names, not as missing.
# Sourced names come from scripts/wine-env.sh; the caller has run
# wine_setup and set KALVORAN_MODEMSIM.
#   tests/windows/scan-proofs.sh KALVORAN-CHECK.EXE WORKDIR
set -euo pipefail
exe=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env.sh"
wine_setup "$(dirname "$WINEPREFIX")"
rm -rf "$work"
mkdir -p "$work/map"
source "$here/proof-tally.sh"
map=$(windows_path "$work/map")
sim14=8962100000000000014
sim15=8962100000000000015
# A console program's text mode ends its lines with CR LF.
check() { (cd "$work" && timeout 120 "$wine" "$exe" "$@" </dev/null | tr -d '\r'); }

# Somebody else's file in the folder: left alone.
echo mine >"$work/map/notes.txt"
wine_modem 14 --profile HUAWEI_E1750 --iccid "$sim14"
wine_modem 15 --profile HUAWEI_E1750 --iccid "$sim15"
wine_modem 16 --silent

status=0
check --scan --map "$map" --map-by sim COM14 COM15 COM16 >"$work/first.txt" 2>"$work/first.err" || status=$?
if [ "$status" = 0 ] && grep -q '^COM14  answers at 115200  manufacturer .*ICCID '"$sim14"'  modem=NOKCDMA_6235$' "$work/first.txt" &&
  grep -q '^COM16  silent' "$work/first.txt" && ! grep -q '  usb ' "$work/first.txt" &&
  grep -qx "map: COM14 new: COM14 (slot COM14, SIM $sim14)" "$work/first.txt" &&
  grep -qx "map: COM15 new: COM15 (slot COM15, SIM $sim15)" "$work/first.txt"; then
  pass "a first scan lists the three ports without USB identities and maps the two SIMs as new"
else
  fail "first scan: exit $status; $(cat "$work/first.txt" "$work/first.err" | head -c 800)"
fi
if [ "$(cd "$work/map" && ls -A | sort | tr '\n' ' ')" = "kalvoran-ports.map notes.txt " ] &&
  grep -q "^COM14	COM14	$sim14	COM14	present" "$work/map/kalvoran-ports.map" &&
  [ "$(cat "$work/map/notes.txt")" = mine ]; then
  pass "the map folder holds its file (and the other file, untouched), no links"
else
  fail "the map folder: $(ls -A "$work/map" | tr '\n' ' '); $(cat "$work/map/kalvoran-ports.map" 2>/dev/null)"
fi

# The SIM of COM14 moves to a modem behind COM17.
wine_unplug 14
wine_modem 17 --profile HUAWEI_E1750 --iccid "$sim14"
status=0
check --scan --map "$map" --map-by sim COM15 COM16 COM17 >"$work/second.txt" 2>"$work/second.err" || status=$?
if [ "$status" = 0 ] && grep -qx "map: SIM $sim14 moved from COM14 to COM17" "$work/second.txt" &&
  [ "$(grep -c '^map: ' "$work/second.txt")" = 1 ]; then
  pass "a second scan reports the SIM moved from COM14 to COM17, and nothing else"
else
  fail "second scan: exit $status; $(cat "$work/second.txt" "$work/second.err" | head -c 800)"
fi

# COM15's modem is gone; with --json, one object per port and per change.
wine_unplug 15
status=0
check --scan --json --map "$map" --map-by sim COM15 COM17 >"$work/third.jsonl" 2>"$work/third.err" || status=$?
if [ "$status" = 0 ] && python3 - "$work/third.jsonl" "$sim14" "$sim15" <<'PY'; then
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
ports = {l["device"]: l for l in lines if "device" in l}
changes = [l for l in lines if "change" in l]
assert ports["COM17"]["state"] == "answers" and ports["COM17"]["usb"] is None, ports
assert ports["COM17"]["iccid"] == sys.argv[2], ports["COM17"]
assert ports["COM15"]["state"] in ("missing", "open failed"), ports["COM15"]
assert [(c["change"], c["com"], c["iccid"]) for c in changes] == [("gone", 15, sys.argv[3])], changes
PY
  pass "a third scan (--json) shows the ports without USB identities and COM15's modem gone"
else
  fail "third scan: exit $status; $(cat "$work/third.jsonl" "$work/third.err" | head -c 800)"
fi
if grep -q "^COM15	COM15	$sim15	COM15	gone" "$work/map/kalvoran-ports.map" &&
  grep -q "^COM17	COM17	$sim14	COM17	present" "$work/map/kalvoran-ports.map" &&
  ! grep -q '^COM14' "$work/map/kalvoran-ports.map"; then
  pass "the map file follows: COM17 present, COM15 gone, COM14 no more"
else
  fail "the map file: $(cat "$work/map/kalvoran-ports.map")"
fi
# --ports scan --map DIR: the map's present modem (COM17) is checked; not
# the silent COM16 outside the map, nor the gone COM15.
status=0
check --json --ports scan --map "$map" "baudrate=115200#handshake=2#modem=WAVECOM" >"$work/ports.jsonl" \
  2>"$work/ports.err" || status=$?
if [ "$status" = 0 ] && python3 - "$work/ports.jsonl" <<'PY'; then
import json, sys
ports = [json.loads(l)["port"] for l in open(sys.argv[1]) if l.strip()]
assert ports == ["17"], ports
PY
  pass "--ports scan --map checks the map's present modem, COM17, alone"
else
  fail "--ports scan --map: exit $status; $(cat "$work/ports.jsonl" "$work/ports.err" | head -c 800)"
fi
for n in 16 17; do wine_unplug "$n"; done

# Names Windows opens as devices: listed with that reason, never as missing,
# and nothing opened (COM9 links to nothing, so an open would say missing).
rm -f "$WINEPREFIX/dosdevices/com9"
status=0
check --scan NUL '\\.\COM9' 'aux.txt' >"$work/devices.txt" 2>"$work/devices.err" || status=$?
if grep -qxF 'NUL  skipped: not serial (a device name)' "$work/devices.txt" &&
  grep -qxF '\\.\COM9  skipped: not serial (a device name: name the port COM9)' "$work/devices.txt" &&
  grep -qxF 'aux.txt  skipped: not serial (a device name)' "$work/devices.txt" &&
  ! grep -q missing "$work/devices.txt"; then
  pass "NUL, \\\\.\\COM9 and aux.txt given to --scan are device names, not missing (exit $status)"
else
  fail "device names: exit $status; $(cat "$work/devices.txt" "$work/devices.err" | head -c 800)"
fi

echo "Windows scan proofs: $failures failed"
[ "$failures" = 0 ]
