#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it: lintian
# reports no errors, desktop-file-validate accepts the menu entry, the
# package unpacked into a scratch root holds exactly the files it should,
# its dependencies resolve, its changelog names its version,
# each manual page names every option its program's --help lists, and the
# unpacked kalvoran-check passes its self-test, test send, delivery report
# and loopback against the unpacked kalvoran-modemsim.
#   scripts/test-package.sh [DIR]   build directory, default build-package/
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
section() { printf '\n---- %s ----\n' "$*"; }

deb=$(scripts/package.sh "$dir" | tail -1)
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

section "$deb"
dpkg-deb --field "$deb"
# The computed dependencies resolve on this system (a dry run changes nothing).
timeout 120 apt-get install --simulate "./$deb" </dev/null | grep '^Inst kalvoran'

version=$(dpkg-deb --field "$deb" Version)
logged=$(dpkg-parsechangelog -l package/changelog -S Version)
if [ "$version" != "$logged" ]; then
  echo "package/changelog's newest entry is $logged, the package is $version: add an entry" >&2
  exit 1
fi

section "lintian"
# Errors fail the check; warnings and notes are shown for the issue note.
lintian --fail-on error --display-info --tag-display-limit 0 "$deb"
echo "lintian: no errors"

section "contents"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
expected="./usr/bin/kalvoran
./usr/bin/kalvoran-check
./usr/bin/kalvoran-modemsim
./usr/bin/kalvoran-rack
./usr/lib/systemd/system/kalvoran-check-usb.service
./usr/lib/systemd/system/kalvoran-check-usb.timer
./usr/lib/systemd/system/kalvoran-check.service
./usr/lib/systemd/system/kalvoran-check.timer
./usr/share/applications/kalvoran-rack.desktop
./usr/share/applications/kalvoran.desktop
./usr/share/doc/kalvoran/changelog.gz
./usr/share/doc/kalvoran/copyright
./usr/share/doc/kalvoran/examples/kalvoran-check-map.conf
./usr/share/doc/kalvoran/examples/kalvoran-check-recover.conf
./usr/share/doc/kalvoran/examples/kalvoran-check.default
./usr/share/icons/hicolor/scalable/apps/kalvoran.svg
./usr/share/man/man1/kalvoran-check.1.gz
./usr/share/man/man1/kalvoran-modemsim.1.gz
./usr/share/man/man1/kalvoran-rack.1.gz
./usr/share/man/man1/kalvoran.1.gz"
actual=$(cd "$root" && find . -type f | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") || true
  echo "the package holds other files than expected (< expected, > found)" >&2
  exit 1
fi
echo "$actual"

section "desktop entry"
desktop-file-validate "$root/usr/share/applications/kalvoran.desktop" "$root/usr/share/applications/kalvoran-rack.desktop"
echo "desktop-file-validate: accepted"

section "manual pages against --help"
for program in kalvoran-check kalvoran-rack kalvoran-modemsim; do
  page=$(zcat "$root/usr/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')
  options=$("$root/usr/bin/$program" --help </dev/null | grep -oE -- '--[a-z][a-z-]*' | LC_ALL=C sort -u)
  for option in $options; do
    grep -qF -- "$option" <<<"$page" || { echo "$program.1 does not describe $option" >&2; exit 1; }
  done
  echo "$program.1 describes $(echo $options)"
done

section "unpacked kalvoran-check against the unpacked kalvoran-modemsim"
mkdir "$scratch/ports"
"$root/usr/bin/kalvoran-modemsim" --link "$scratch/ports/COM4" --own-number +6281234567 --report-delay 200 \
  >"$scratch/modemsim.log" 2>&1 </dev/null &
pids+=($!)
for _ in $(seq 50); do grep -q '^READY' "$scratch/modemsim.log" && break; sleep 0.1; done
grep -q '^READY' "$scratch/modemsim.log" || { cat "$scratch/modemsim.log"; echo "the virtual modem did not start" >&2; exit 1; }
rc=0
(cd "$scratch" && KALVORAN_PORTS=$scratch/ports QT_QPA_PLATFORM=offscreen timeout 60 \
  "$root/usr/bin/kalvoran-check" --send 0812345678 --wait-report 10 "com=4#baudrate=115200#handshake=2#modem=WAVECOM" \
  </dev/null >"$scratch/check.txt") || rc=$?
(cd "$scratch" && KALVORAN_PORTS=$scratch/ports QT_QPA_PLATFORM=offscreen timeout 60 \
  "$root/usr/bin/kalvoran-check" --loopback --wait 10 "com=4#baudrate=115200#handshake=2#modem=WAVECOM" \
  </dev/null >"$scratch/loopback.txt") || rc=$?
grep '^Loopback' "$scratch/loopback.txt" >>"$scratch/check.txt" || true
cat "$scratch/check.txt"
if [ "$rc" != 0 ] || ! grep -qx 'AT: SUCCESS' "$scratch/check.txt" || ! grep -qx 'Test send: OK' "$scratch/check.txt" ||
  ! grep -q '^Delivery: part 1 of 1, reference [0-9]*: delivered ' "$scratch/check.txt" ||
  ! grep -q '^Loopback: OK, 1 part from +6281234567 ' "$scratch/check.txt"; then
  echo "the installed kalvoran-check failed (exit status $rc)" >&2
  exit 1
fi
echo "package check: passed"
