#!/bin/sh
# verify-units.sh UNIT_FOLDER KALVORAN_CHECK: systemd-analyze verify reads the
# service and timer without a complaint, with the service's program pointed
# at the built kalvoran-check (verify wants it to exist); systemd-analyze
# security rates the service's exposure 3.0 or less; and no device group of
# major 4 is allowed, which holds the virtual consoles beside ttyS. The
# same for the service with the port map's drop-in (kalvoran-check-map.conf),
# with the recovery's drop-in (kalvoran-check-recover.conf), and for the
# opt-in service of the USB recovery steps (kalvoran-check-usb.service),
# which must keep every lock-down line of the check's own unit.
set -eu
units=$1
program=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# rated NAME FOLDER: the unit FOLDER/NAME.service (with FOLDER/NAME.timer
# when there is one) verified, free of major 4 as a whole, rated 3.0 or less.
rated() {
  (cd "$2" && systemd-analyze verify --man=no ./"$1".service $(ls "$1".timer 2>/dev/null) > complaints 2>&1) || {
    cat "$2/complaints"; exit 1; }
  if [ -s "$2/complaints" ]; then cat "$2/complaints"; exit 1; fi
  if grep -Eq '^DeviceAllow=char-tty(S)?[[:space:]]' "$2/$1.service"; then
    echo "$1: DeviceAllow= names all of major 4 (the virtual consoles too)"; exit 1
  fi
  systemd-analyze security --offline=true --threshold=30 --no-pager "$2/$1.service" > "$2/rating" 2>&1 || {
    cat "$2/rating"; echo "$2/$1.service's exposure is above 3.0"; exit 1; }
  grep 'Overall exposure level' "$2/rating"
}

# merged FOLDER FILE...: the files with the program pointed at, as one unit.
merged() {
  folder=$scratch/$1; shift
  mkdir -p "$folder"
  sed "s#/usr/bin/kalvoran-check#$program#" "$@" > "$folder/$(basename "$1")"
}

merged plain "$units/kalvoran-check.service"
cp "$units/kalvoran-check.timer" "$scratch/plain/"
grep -q "^ExecStart=$program " "$scratch/plain/kalvoran-check.service"
rated kalvoran-check "$scratch/plain"

# The service with the map's drop-in, as systemd merges it: the same checks.
merged mapped "$units/kalvoran-check.service" "$units/kalvoran-check-map.conf"
grep -q "^ExecStartPre=-$program --scan --map /var/lib/kalvoran/ports" "$scratch/mapped/kalvoran-check.service"
rated kalvoran-check "$scratch/mapped"

# With the recovery's drop-in: the ladder on, its limits kept in the state
# folder the unit makes, and the one check's line otherwise unchanged.
merged recovering "$units/kalvoran-check.service" "$units/kalvoran-check-recover.conf"
service=$scratch/recovering/kalvoran-check.service
grep -q '^StateDirectory=kalvoran/recover$' "$service"
plain_line=$(grep "^ExecStart=$program " "$scratch/plain/kalvoran-check.service")
expected=$(echo "$plain_line" | sed 's# --ports # --recover --recover-state /var/lib/kalvoran/recover --ports #')
[ "$(grep "^ExecStart=." "$service" | tail -n 1)" = "$expected" ] || {
  echo "the recovery drop-in's ExecStart is not the check's with --recover --recover-state"; exit 1; }
rated kalvoran-check "$scratch/recovering"

# The opt-in unit of the USB steps: the same lock-down, with no capability,
# the usbfs nodes and /sys/devices (the authorized and port disable files)
# writable, and nothing else of /sys.
merged usb "$units/kalvoran-check-usb.service"
cp "$units/kalvoran-check-usb.timer" "$scratch/usb/"
usb=$scratch/usb/kalvoran-check-usb.service
grep -q "^ExecStart=$program .* --recover --recover-state /var/lib/kalvoran/recover --recover-up-to \${KALVORAN_RECOVER_UP_TO} " "$usb"
grep -q '^StateDirectory=kalvoran/recover$' "$usb"
grep -q '^Environment=KALVORAN_RECOVER_UP_TO=usb-reauth$' "$usb"
grep -q '^DeviceAllow=char-usb_device rw$' "$usb"
[ "$(grep '^ReadWritePaths=' "$usb")" = "ReadWritePaths=/var/lib/prometheus/node-exporter /sys/devices" ] || {
  echo "the USB unit writes other paths than the textfile folder and /sys/devices"; exit 1; }
sed -n '/^CapabilityBoundingSet=/,/^\[Install\]/p' "$scratch/plain/kalvoran-check.service" |
  grep -v -e '^#' -e '^ReadWritePaths=' -e '^\[Install\]' -e '^$' > "$scratch/lockdown"
while IFS= read -r line; do
  grep -qxF -- "$line" "$usb" || { echo "the USB unit lacks the check's own lock-down line: $line"; exit 1; }
done < "$scratch/lockdown"
[ "$(grep -c '^DeviceAllow=' "$usb")" = "$(($(grep -c "^DeviceAllow=" "$scratch/lockdown") + 1))" ] || {
  echo "the USB unit allows other devices than the check's own and the usbfs nodes"; exit 1; }
grep -q '^Conflicts=kalvoran-check.timer$' "$scratch/usb/kalvoran-check-usb.timer"
rated kalvoran-check-usb "$scratch/usb"
echo "units verified"
