#!/usr/bin/env bash
# Installs, with apt-get, whichever of the named Debian packages are missing.
#   scripts/deps.sh run     what building and running the program needs
#   scripts/deps.sh test    that, plus what the tests, sanitizers, fuzzers and benchmarks need
set -euo pipefail

run_packages=(cmake make g++ qt6-base-dev qt6-serialport-dev libgl-dev fonts-liberation xvfb xauth imagemagick)
test_packages=("${run_packages[@]}" clang libclang-rt-14-dev libgtest-dev libbenchmark-dev python3-gammu)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 64 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
