#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen

scripts/deps.sh test
scripts/build.sh build
(cd build && ctest -j"$(nproc)" --output-on-failure --timeout 600)
