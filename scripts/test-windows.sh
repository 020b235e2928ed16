#!/usr/bin/env bash
# Cross-builds the part of Kalvoran that needs no Qt (the PDU encoder and
# the GSM alphabet, SplitText, the log's files, the date and time formats,
# port names, Windows-1252 text) for 64-bit Windows with MinGW-w64, and runs
# its tests under Wine: no display, a Wine prefix of its own inside the
# build directory, every step bounded by a time-out, standard input closed.
#   scripts/test-windows.sh [DIR]   build directory, default build-windows/
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}

scripts/deps.sh windows

# Debian's wine64 package has no launcher on PATH: its loader is here.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
mkdir -p "$dir"
export WINEPREFIX=$PWD/$dir/wineprefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer dialogs; Wine's default locale, English (US).
export WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C
unset DISPLAY WAYLAND_DISPLAY
trap '"$wineserver" -k 2>/dev/null || true' EXIT

cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKALVORAN_QT=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target test_portable

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  timeout 300 "$wine" wineboot --init </dev/null
fi
# ctest starts each test through the emulator named above.
(cd "$dir" && timeout 600 ctest -V </dev/null)
