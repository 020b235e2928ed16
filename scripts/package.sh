#!/usr/bin/env bash
# Builds the Debian package of Kalvoran in a build directory of its own,
# with Debian's compiler and linker flags, and leaves it as
# out/kalvoran_<version>_amd64.deb. Install it with
#   apt install ./out/kalvoran_<version>_amd64.deb
#   scripts/package.sh [DIR]   build directory, default build-package/
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}

scripts/deps.sh package

# The hardening flags Debian builds its own packages with.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS

# Build type None: only the flags above. Installing builds only the
# programs, not the whole tree with its tests.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target kalvoran kalvoran-check kalvoran-rack kalvoran-modemsim kalvoran_compressed_docs
rm -f "$dir"/kalvoran_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)

mkdir -p out
deb=$(ls "$dir"/kalvoran_*.deb)
rm -f out/kalvoran_*.deb
cp "$deb" out/
echo "out/$(basename "$deb")"
