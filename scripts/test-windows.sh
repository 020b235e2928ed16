#!/usr/bin/env bash
# Windows: cross-builds the whole program with MinGW-w64 and Qt for Windows
# (scripts/windows.sh) and proves it under Wine, in a Wine prefix of the
# build directory's own, every step bounded by a time-out, standard input
# closed:
#  - the Qt-free core's tests and the QtTest programs built for Windows,
#    the serial port's own among them, through the prefix's COM ports linked
#    to virtual modems on pseudo-terminals, the serial port's once more with
#    the modem lines of a real serial device;
#  - the laid-out window and kalvoran-check.exe against virtual modems
#    (tests/windows/proofs.sh), kalvoran-check.exe's --scan and its
#    port map (tests/windows/scan-proofs.sh), --recover's USB steps on the
#    recorded device tree (tests/windows/usb-proofs.sh), and kalvoran-rack.exe against
#    eight in mixed states, read back by OCR (tests/windows/rack-proofs.sh).
#   scripts/test-windows.sh [DIR]   build directory, default build-windows/
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:-build-windows}

scripts/windows.sh "$dir"
dir=$(cd "$dir" && pwd)
# The virtual modem is a Linux program: it serves the pseudo-terminals.
scripts/build.sh "${KALVORAN_LINUX_BUILD:-build}" -- kalvoran-modemsim >/dev/null
export KALVORAN_MODEMSIM=$root/${KALVORAN_LINUX_BUILD:-build}/tools/modemsim/kalvoran-modemsim

source scripts/wine-env.sh
wine_setup "$dir" services
kit=$(sed -n 's/^Qt6_DIR:PATH=\(.*\)\/lib\/cmake\/Qt6$/\1/p' "$dir/CMakeCache.txt")
[ -n "$kit" ] || kit=$dir/qt6-windows-x64
windows_path() { echo "Z:$(tr / '\\' <<<"$1")"; }
# The test programs find Qt's DLLs and plugins in the kit.
export WINEPATH="$(windows_path "$kit/bin");$(windows_path "$kit/runtime")"
export QT_PLUGIN_PATH=$(windows_path "$kit/plugins")

# The port's tests: two modems, and a port with nothing behind it, at
# numbers no other test opens (those expect COM4 and COM5 to be missing).
wine_modem 21
wine_modem 22
rm -f "$WINEPREFIX/dosdevices/com29"
export KALVORAN_TEST_COM=COM21 KALVORAN_TEST_COM2=COM22 KALVORAN_TEST_NO_COM=COM29
(cd "$dir" && timeout 900 ctest -j"$(nproc)" --output-on-failure </dev/null)
# The serial port's tests again, the COM ports' pseudo-terminals answering
# the modem-line calls as a real serial device does
# (tests/windows/tty_lines.c): Wine's line-event wait then stays pending, as
# on /dev/ttyS0 or a USB modem, and a close must still end it.
cc -shared -fPIC -O2 -o "$dir/tty_lines.so" tests/windows/tty_lines.c -ldl
export KALVORAN_TTY_LINES=$dir/tty_lines.so
echo "test_comport with the lines of a real serial device"
lines_out=$(LD_PRELOAD=$KALVORAN_TTY_LINES timeout 300 tests/wine-qtest.sh "$dir/tests/platform/test_comport.exe") ||
  { echo "$lines_out"; echo "test_comport failed on a real serial device's lines" >&2; exit 1; }
tail -n 3 <<<"$lines_out"
wine_unplug 21
wine_unplug 22

wine_display
timeout 900 tests/windows/proofs.sh "$root/out/windows/kalvoran" "$dir/proofs"
timeout 600 tests/windows/scan-proofs.sh "$root/out/windows/kalvoran/kalvoran-check.exe" "$dir/scan-proofs"
timeout 300 tests/windows/usb-proofs.sh "$root/out/windows/kalvoran/kalvoran-check.exe" "$dir/usb-proofs"
timeout 300 tests/windows/rack-proofs.sh "$root/out/windows/kalvoran" "$dir/rack-proofs"
