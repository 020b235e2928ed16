#!/bin/sh
# Runs one QtTest program of the Windows build under Wine and prints its
# results. QtTest's logger writes nothing through Wine to a redirected
# standard output, so it writes a file, which is printed here; the exit code
# is the program's (the number of failed cases).
#   tests/wine-qtest.sh PROGRAM.exe [arguments...]
# The caller (scripts/test-windows.sh) sets WINEPREFIX, WINEPATH (the Qt
# and MinGW DLLs) and QT_PLUGIN_PATH; KALVORAN_WINE names Wine's loader.
set -u
program=$1; shift
results=$(mktemp "${TMPDIR:-/tmp}/qtest-XXXXXX.txt")
"${KALVORAN_WINE:-/usr/lib/wine/wine64}" "$program" -platform minimal -o "Z:$(echo "$results" | tr / '\\'),txt" "$@" </dev/null
status=$?
cat "$results"
rm -f "$results"
exit $status
