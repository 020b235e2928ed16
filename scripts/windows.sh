#!/usr/bin/env bash
# Cross-builds the whole program for 64-bit Windows with MinGW-w64 and Qt for
# Windows (the kit in ../shared/qt-windows/, or the folder or unpacked kit
# KALVORAN_QT_WINDOWS names), with its Windows tests, and lays the three
# programs out with exactly the DLLs and plugins they need:
#   out/windows/kalvoran/   kalvoran.exe and kalvoran-rack.exe (GUI programs),
#                           kalvoran-check.exe (a console program), Qt's DLLs, platforms/,
#                           styles/, the MinGW run-time DLLs
#   scripts/windows.sh [DIR]   build directory, default build-windows/
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:-build-windows}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

scripts/deps.sh windows

# The kit: an unpacked prefix, or the folder holding its archive, unpacked
# once into the build directory (again only when the archive changes).
kit_source=${KALVORAN_QT_WINDOWS:-$root/../shared/qt-windows}
if [ -f "$kit_source/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
  kit=$kit_source
else
  archive=$(ls "$kit_source"/qt6*-windows-x64-mingw.tar.xz 2>/dev/null | head -n1 || true)
  [ -n "$archive" ] || { echo "windows.sh: no Qt for Windows kit in $kit_source" >&2; exit 1; }
  kit=$dir/qt6-windows-x64
  stamp="$(stat -c '%s %Y' "$archive") $archive"
  if [ ! -f "$kit/.unpacked" ] || [ "$(cat "$kit/.unpacked")" != "$stamp" ]; then
    echo "Unpacking $(basename "$archive")"
    rm -rf "$kit"
    tar -xJf "$archive" -C "$dir"
    echo "$stamp" >"$kit/.unpacked"
  fi
fi

# Debian's own moc, rcc and uic (6.4.2, as the kit) do the host's part.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$kit/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64 >/dev/null
cmake --build "$dir" -j"$(nproc)"

# The layout: stripped copies, so that what ships carries no debug data.
out=$root/out/windows/kalvoran
rm -rf "$out"
mkdir -p "$out/platforms" "$out/styles"
strip=x86_64-w64-mingw32-strip
ship() { # FILE FOLDER
  cp "$1" "$2/"
  "$strip" --strip-unneeded "$2/$(basename "$1")"
}
ship "$dir/kalvoran.exe" "$out"
ship "$dir/tools/check/kalvoran-check.exe" "$out"
ship "$dir/kalvoran-rack.exe" "$out"
for dll in Qt6Core Qt6Gui Qt6Widgets; do ship "$kit/bin/$dll.dll" "$out"; done
for dll in libstdc++-6 libgcc_s_seh-1 libwinpthread-1; do ship "$kit/runtime/$dll.dll" "$out"; done
ship "$kit/plugins/platforms/qwindows.dll" "$out/platforms"  # the window's platform
ship "$kit/plugins/platforms/qminimal.dll" "$out/platforms"  # kalvoran-check draws nothing
ship "$kit/plugins/styles/qwindowsvistastyle.dll" "$out/styles"

# Exactly what they need: every DLL a file of the layout imports is in the
# layout or is Windows' own, and every DLL at the top is imported by one.
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p'; }
missing=0
for file in "$out"/*.exe "$out"/*.dll "$out"/*/*.dll; do
  for dll in $(imports "$file"); do
    [ -f "$out/$dll" ] && continue
    case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | \
        comdlg32.dll | winmm.dll | ws2_32.dll | version.dll | netapi32.dll | userenv.dll | uxtheme.dll | \
        dwmapi.dll | imm32.dll | shlwapi.dll | setupapi.dll | mpr.dll | msvcrt.dll | uuid.dll | \
        authz.dll | d3d9.dll | dxgi.dll | d3d11.dll | wtsapi32.dll | shcore.dll | api-ms-win-*) ;;
      *) echo "windows.sh: $(basename "$file") needs $dll, which is not in the layout" >&2; missing=1 ;;
    esac
  done
done
used=$(for file in "$out"/*.exe "$out"/*/*.dll "$out"/*.dll; do imports "$file"; done | sort -u)
for dll in "$out"/*.dll; do
  grep -qx "$(basename "$dll")" <<<"$used" || { echo "windows.sh: $(basename "$dll") is not needed" >&2; missing=1; }
done
[ "$missing" = 0 ] || exit 1
echo "Laid out in ${out#"$root"/}: $(cd "$out" && find . -type f | sort | tr '\n' ' ')"
