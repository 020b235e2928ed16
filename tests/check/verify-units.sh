#!/bin/sh
# verify-units.sh UNIT_FOLDER KALVORAN_CHECK: systemd-analyze verify reads the
# service and timer without a complaint, with the service's program pointed
# at the built kalvoran-check (verify wants it to exist); systemd-analyze
# security rates the service's exposure 3.0 or less; and no device group of
# major 4 is allowed, which holds the virtual consoles beside ttyS. The
# same for the service with the port map's drop-in (kalvoran-check-map.conf).
set -eu
units=$1
program=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sed "s#/usr/bin/kalvoran-check#$program#" "$units/kalvoran-check.service" > "$scratch/kalvoran-check.service"
cp "$units/kalvoran-check.timer" "$scratch/"
grep -q "^ExecStart=$program " "$scratch/kalvoran-check.service"
cd "$scratch"
systemd-analyze verify --man=no ./kalvoran-check.service ./kalvoran-check.timer > complaints 2>&1 || { cat complaints; exit 1; }
if [ -s complaints ]; then cat complaints; exit 1; fi
if grep -Eq '^DeviceAllow=char-tty(S)?[[:space:]]' kalvoran-check.service; then
  echo "DeviceAllow= names all of major 4 (the virtual consoles too)"; exit 1
fi
systemd-analyze security --offline=true --threshold=30 --no-pager ./kalvoran-check.service > rating 2>&1 || {
  cat rating; echo "the service's exposure is above 3.0"; exit 1; }
grep 'Overall exposure level' rating
# The service with the map's drop-in, as systemd merges it: the same checks.
mkdir mapped
sed "s#/usr/bin/kalvoran-check#$program#" "$units/kalvoran-check.service" "$units/kalvoran-check-map.conf" \
  > mapped/kalvoran-check.service
grep -q "^ExecStartPre=-$program --scan --map /var/lib/kalvoran/ports" mapped/kalvoran-check.service
(cd mapped && systemd-analyze verify --man=no ./kalvoran-check.service > complaints 2>&1) || { cat mapped/complaints; exit 1; }
if [ -s mapped/complaints ]; then cat mapped/complaints; exit 1; fi
systemd-analyze security --offline=true --threshold=30 --no-pager ./mapped/kalvoran-check.service > rating 2>&1 || {
  cat rating; echo "the mapped service's exposure is above 3.0"; exit 1; }
grep 'Overall exposure level' rating
echo "units verified"
