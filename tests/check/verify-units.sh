#!/bin/sh
# verify-units.sh UNIT_FOLDER KALVORAN_CHECK: systemd-analyze verify reads the
# service and timer without a complaint, with the service's program pointed
# at the built kalvoran-check (verify wants it to exist).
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
echo "units verified"
