#!/usr/bin/env bash
# Rebuilds the Qt 6.4.2 kit for 64-bit Windows that the Windows build uses
# (qt6-windows-x64/ and its archive), on Debian 12 with Debian's MinGW-w64.
# What it takes, what it changes in Qt and why: README.md beside this script.
# About an hour on 2 cores; never part of a test run.
#   package/windows/qt/rebuild-qt-kit.sh [--dry-run] [--serialport TARBALL] [WORKDIR]
#     --dry-run   print the steps, in order, and do none of them
#     TARBALL     qtserialport-everywhere-src-6.4.2.tar.xz (default: the one
#                 kept beside the kit, ../shared/qt-windows/ of the checkout)
#     WORKDIR     default ./qt-kit-build; the kit ends in WORKDIR/qt6-windows-x64
#                 and WORKDIR/qt6.4.2-windows-x64-mingw.tar.xz
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

qtbase_version=6.4.2+dfsg-10
qtbase_orig=qt6-base_6.4.2+dfsg.orig.tar.xz
qtbase_sha256=4f14b89a9463a540fd84a6718b8519a2297119b454ef547721015a9e9019ae9e
qtbase_dir=qtbase-everywhere-src-6.4.2
serial_sha256=682626d3ae07074df0f707dab880f1eab1c133a04d5bed688a3ec63af305ae89
serial_dir=qtserialport-everywhere-src-6.4.2
patch_file=$here/qtbase-no-opengl-windows-plugin.patch
packages=(mingw-w64 ninja-build cmake qt6-base-dev qt6-base-dev-tools dpkg-dev xz-utils patch)

dry=0
serial_tarball=$here/../../../shared/qt-windows/$serial_dir.tar.xz
while [ $# -gt 0 ]; do
  case $1 in
    --dry-run) dry=1 ;;
    --serialport) serial_tarball=$2; shift ;;
    -*) echo "rebuild-qt-kit.sh: unknown option $1" >&2; exit 64 ;;
    *) break ;;
  esac
  shift
done
work=${1:-$PWD/qt-kit-build}
kit=$work/qt6-windows-x64

# Each step is printed before it runs; a dry run prints only.
step() {
  printf '+ %s\n' "$*"
  [ "$dry" = 1 ] || "$@"
}
in_work() { step bash -c "cd '$work' && $1"; }

tools() {
  local missing=() p
  for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  if [ "$dry" = 1 ]; then printf '+ apt-get install %s (those missing)\n' "${packages[*]}"; return; fi
  [ ${#missing[@]} -eq 0 ] || sudo apt-get install -y "${missing[@]}"
}

# qtbase: Debian's source, checked, then the one patch (the plug-in's OpenGL
# and Direct2D checks; see README.md).
qtbase_sources() {
  [ -d "$work/$qtbase_dir" ] && [ "$dry" = 0 ] && return
  in_work "apt-get source --download-only qt6-base=$qtbase_version"
  in_work "echo '$qtbase_sha256  $qtbase_orig' | sha256sum -c -"
  in_work "tar xf $qtbase_orig"
  step patch -d "$work/$qtbase_dir" -p1 -i "$patch_file"
}

serialport_sources() {
  [ -d "$work/$serial_dir" ] && [ "$dry" = 0 ] && return
  step bash -c "echo '$serial_sha256  $serial_tarball' | sha256sum -c -"
  step tar -C "$work" -xf "$serial_tarball"
}

# The compiler, as the kit keeps it: found from wherever the kit lies.
toolchain_text() {
  cat <<'EOF'
# Debian 12's MinGW-w64 GCC 12 with POSIX threads (std::thread, std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
get_filename_component(_kit "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${_kit}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}
toolchain=lib/cmake/Qt6/mingw-w64-x86_64-posix.cmake

# What the kit holds and leaves out (README.md lists the same).
features_off=(opengl dbus sql network printsupport concurrent xml icu vulkan direct2d freetype fontconfig jpeg gif
  tabletevent system_zlib system_pcre2 system_harfbuzz system_png)
qtbase_options() {
  local f
  printf '%s\n' -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DQT_BUILD_BENCHMARKS=OFF -DFEATURE_testlib=ON
  for f in "${features_off[@]}"; do printf '%s\n' "-DFEATURE_$f=OFF"; done
}

qtbase_build() {
  # The toolchain file sits where the kit will carry it, so that qtbase is
  # built with the very file the kit ships.
  step mkdir -p "$kit/lib/cmake/Qt6"
  if [ "$dry" = 1 ]; then echo "+ write $kit/$toolchain"; else toolchain_text >"$kit/$toolchain"; fi
  mapfile -t options < <(qtbase_options)
  step cmake -G Ninja -S "$work/$qtbase_dir" -B "$work/build-qtbase" -DCMAKE_TOOLCHAIN_FILE="$kit/$toolchain" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DCMAKE_INSTALL_PREFIX="$kit" \
    "${options[@]}"
  step cmake --build "$work/build-qtbase" --parallel
  step cmake --install "$work/build-qtbase"
}

serialport_build() {
  step "$kit/bin/qt-cmake" -G Ninja -S "$work/$serial_dir" -B "$work/build-qtserialport" -DCMAKE_BUILD_TYPE=Release \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  step cmake --build "$work/build-qtserialport" --parallel
  step cmake --install "$work/build-qtserialport"
}

# The kit's toolchain names its own file, not the build folder's path; the
# run-time DLLs a program needs beside it; no documentation; the archive.
finish_kit() {
  step sed -i "s|^set(__qt_initially_configured_toolchain_file \".*\")|set(__qt_initially_configured_toolchain_file \"\${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64-posix.cmake\")|" \
    "$kit/lib/cmake/Qt6/qt.toolchain.cmake"
  step rm -rf "$kit/doc"
  step mkdir -p "$kit/runtime"
  step cp /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll \
    /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$kit/runtime/"
  step tar -C "$work" -cJf "$work/qt6.4.2-windows-x64-mingw.tar.xz" qt6-windows-x64
}

[ -f "$patch_file" ] || { echo "rebuild-qt-kit.sh: $patch_file is missing" >&2; exit 66; }
if [ "$dry" = 0 ]; then
  [ -f "$serial_tarball" ] || { echo "rebuild-qt-kit.sh: no $serial_tarball (give --serialport)" >&2; exit 66; }
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
  kit=$work/qt6-windows-x64
fi
tools
qtbase_sources
serialport_sources
qtbase_build
serialport_build
finish_kit
echo "kit: $kit ($work/qt6.4.2-windows-x64-mingw.tar.xz)"
