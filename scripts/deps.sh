#!/usr/bin/env bash
# Installs, with apt-get, whichever of the named Debian packages are missing.
#   scripts/deps.sh run      what building and running the program needs
#   scripts/deps.sh package  that, plus what building and checking the Debian package needs
#   scripts/deps.sh windows  what cross-building the program for Windows,
#                            running its tests under Wine and building its
#                            installer needs
#   scripts/deps.sh test     all of these, plus what the tests, the package
#                            checks, sanitizers, fuzzers and benchmarks need
set -euo pipefail

# libre2-dev: --balance-pattern's linear-time regular expressions (pkg-config finds it).
run_packages=(cmake make g++ pkg-config qt6-base-dev qt6-serialport-dev libre2-dev libgl-dev fonts-liberation xvfb xauth
  imagemagick)
# dpkg-shlibdeps (dpkg-dev) computes the package's dependencies; CPack finds
# the programs to hand it with file; lintian and desktop-file-validate check it.
package_packages=("${run_packages[@]}" dpkg-dev file lintian desktop-file-utils)
# The Windows build uses Debian's moc, rcc and uic (qt6-base-dev) with the Qt
# for Windows kit; its window is proven under Wine on Xvfb, read back by OCR
# (tesseract) and driven by xdotool; Wine draws it with Liberation fonts.
# makensis (nsis) builds the installer; windres (binutils-mingw-w64-x86-64) the
# programs' resources; gcc the Linux library that gives a pseudo-terminal a
# real serial device's modem lines. RE2 is built from Debian's own source
# package (re2_source below): dpkg-source (dpkg-dev) unpacks it, and its
# tables are made as Debian makes them, from unicode-data with python3-six.
windows_packages=(cmake make g++-mingw-w64-x86-64 wine64 googletest qt6-base-dev xvfb xauth x11-utils xdotool
  imagemagick tesseract-ocr tesseract-ocr-eng fonts-liberation nsis gcc binutils-mingw-w64-x86-64
  dpkg-dev python3 python3-six unicode-data)
# gammu is a peer of the field that the virtual modem's tests talk to;
# python3-gammu's decoder reads back the PDUs our builders write.
# promtool (prometheus) checks kalvoran-check's metrics and alert rules;
# prometheus-node-exporter's textfile collector reads the metrics file;
# systemd-analyze (systemd) checks the fleet set-up's units.
# clang-format-14 by its versioned name: the formatting check runs that
# version and no other, so its verdict does not change with what else is
# installed (clang does not bring it).
test_packages=("${package_packages[@]}" "${windows_packages[@]}" clang clang-format-14 libclang-rt-14-dev libgtest-dev
  libbenchmark-dev gammu python3-gammu prometheus prometheus-node-exporter systemd)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  package) wanted=("${package_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  *) echo "usage: $0 run|package|windows|test" >&2; exit 64 ;;
esac

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# Debian builds RE2 for Linux only; the Windows build compiles it from the
# same version's source package, unpacked into /usr/src/kalvoran-re2 (as
# googletest's sources lie in /usr/src/googletest). apt-get reads the
# source index from a list of its own in a temporary folder, so the
# system's apt sources stay as they are.
re2_source() {
  local into=/usr/src/kalvoran-re2 work
  [ -f "$into/CMakeLists.txt" ] && return 0
  echo "Unpacking Debian's re2 source package into $into"
  work=$(mktemp -d)
  chmod 755 "$work"  # apt-get downloads as its own user
  mkdir -p "$work/lists/partial" "$work/parts"
  [ -f /etc/apt/sources.list.d/debian.sources ] &&
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$work/parts/src.sources"
  [ -f /etc/apt/sources.list ] && sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$work/src.list"
  local apt_src=(-o Dir::Etc::SourceList="$work/src.list" -o Dir::Etc::SourceParts="$work/parts"
    -o Dir::State::Lists="$work/lists")
  touch "$work/src.list"
  apt-get "${apt_src[@]}" update -qq
  (cd "$work" && apt-get "${apt_src[@]}" source -qq --download-only re2 && dpkg-source -x ./re2_*.dsc src >/dev/null)
  # The tables Debian's source leaves out, made as its build makes them.
  env PATH=/usr/bin:/bin make -s -C "$work/src" REBUILD_TABLES=1 re2/perl_groups.cc re2/unicode_casefold.cc \
    re2/unicode_groups.cc
  "${sudo_cmd[@]}" rm -rf "$into"
  "${sudo_cmd[@]}" cp -r "$work/src" "$into"
  rm -rf "$work"
}

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
case "${1:-run}" in windows | test) re2_source ;; esac
