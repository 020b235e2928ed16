#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every
# test with ctest: the plain build, the Debian package's checks, the Qt-free
# core built for Windows and tested under Wine, the Windows installer under Wine, short fuzzing runs, the whole suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the modem-link tests
# under ThreadSanitizer.
#   FUZZ_SECONDS=N   seconds per fuzz target (default 40; 0 skips fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# Each heading says how far into the command it starts, so a slow step shows.
section() { printf '\n==== %s (at %d min %02d s) ====\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)); }

scripts/deps.sh test

section "formatting: every C++ file in the house style"
scripts/check-format.sh

section "plain build and tests"
scripts/build.sh build
(cd build && ctest -j"$jobs" --output-on-failure)

section "the Debian package: lintian, contents, desktop entry, the installed programs"
scripts/test-package.sh build-package

section "Windows: the whole program cross-built with MinGW-w64 and Qt for Windows, its tests, the window and kalvoran-check under Wine"
scripts/test-windows.sh build-windows

section "Windows: the installer and the zip, installed, run and uninstalled under Wine"
scripts/test-windows-install.sh build-windows-install

if [ "${FUZZ_SECONDS:-40}" != 0 ]; then
  section "fuzzing, ${FUZZ_SECONDS:-40} s per target"
  CC=clang CXX=clang++ scripts/build.sh build-fuzz -DKALVORAN_FUZZ=ON -- fuzz_commandline fuzz_encoder fuzz_status_report \
    fuzz_deliver fuzz_receive fuzz_check_replies fuzz_check_reader fuzz_check_ussd fuzz_network
  fuzz/run.sh build-fuzz "${FUZZ_SECONDS:-40}"
fi

section "AddressSanitizer and UndefinedBehaviorSanitizer: the whole suite"
scripts/build.sh build-asan -DKALVORAN_SANITIZE=address,undefined
(cd build-asan && ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j"$jobs" --output-on-failure)

section "ThreadSanitizer: the modem-link tests"
link_tests=(test_exchange test_exchange_waits test_worker test_sendsms test_portsetup test_drills)
scripts/build.sh build-tsan -DKALVORAN_SANITIZE=thread -- "${link_tests[@]}"
# Qt's glib event loop orders itself with futexes ThreadSanitizer cannot
# see; Qt's own loop is used here instead. The suppressions name Qt frames only.
(cd build-tsan && QT_NO_GLIB=1 TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp" \
  ctest -j"$jobs" --output-on-failure -R "^($(IFS='|'; echo "${link_tests[*]}"))\$")
