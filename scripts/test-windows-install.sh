#!/usr/bin/env bash
# Builds the Windows installer and portable zip from the Windows layout and
# proves them under Wine, in a fresh Wine prefix: the silent install puts
# exactly the staged files into Program Files\Kalvoran and registers the
# uninstaller; the programs carry their icon, version and manifest; no task
# is registered without windows_exporter's textfile folder; the Start-menu
# entries name kalvoran.exe and kalvoran-rack.exe and a working folder that
# exists and takes files;
# the installed kalvoran-check.exe passes against the virtual modem on COM4,
# writes LF lines to standard output, and refuses --output into a missing
# folder or to a reserved device name before any port opens; --output
# replaces the report while another process holds the old one open, gives
# up after its bounded wait (exit 74, the old report kept) while a reader
# that does not share deletion holds it, and exits 74 keeping the old report
# when its folder cannot be written; an uninstall while kalvoran-check runs removes nothing; the
# silent uninstall removes every installed file and its registry entries;
# installed into another folder with the textfile folder there, the task is
# registered and names that folder's program, and the uninstall removes it
# and its metrics file; /USBTASK (the unticked "USB recovery task")
# registers Kalvoran USB, with the highest privileges, which the uninstall
# removes. No display; every step bounded; standard input closed.
#   scripts/test-windows-install.sh [DIR]   work folder, default build-windows-install/
#   KALVORAN_WINDOWS_LAYOUT   the layout folder, default out/windows/kalvoran
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:-build-windows-install}
layout=${KALVORAN_WINDOWS_LAYOUT:-out/windows/kalvoran}
modemsim=${KALVORAN_MODEMSIM:-build/tools/modemsim/kalvoran-modemsim}
items="com=4#baudrate=115200#handshake=2#modem=WAVECOM"
section() { printf '\n---- %s ----\n' "$*"; }
fail() {
  echo "test-windows-install: $*" >&2
  exit 1
}

scripts/deps.sh windows
command -v promtool >/dev/null || fail "promtool (Debian's prometheus) checks the reports: scripts/deps.sh test"
[ -x "$modemsim" ] || scripts/build.sh build -- kalvoran-modemsim >/dev/null
export KALVORAN_MODEMSIM=$(cd "$(dirname "$modemsim")" && pwd)/$(basename "$modemsim")
if [ ! -f "$layout/kalvoran-check.exe" ] && [ -z "${KALVORAN_WINDOWS_LAYOUT:-}" ]; then scripts/windows.sh; fi

section "the scheduled check's definition"
scripts/check-task-xml.py package/windows/kalvoran-check-task.xml package/systemd/kalvoran-check.service

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
source scripts/wine-env.sh
# A fresh prefix: nothing of an earlier install may help this one.
timeout 60 "$wineserver" -k 2>/dev/null || true
rm -rf "$dir/wineprefix"
wine_setup "$dir"
unset DISPLAY WAYLAND_DISPLAY
locked=
trap '[ -z "$locked" ] || unlock_folder "$locked"; wine_cleanup' EXIT

# A Windows program under Wine: bounded, no standard input.
run() {
  local seconds=$1
  shift
  timeout "$seconds" "$wine" "$@" </dev/null
}
# Waits for every program of the prefix to end (NSIS's uninstaller runs on
# from a copy of itself after the one started has returned).
settle() { timeout 120 "$wineserver" -w; }
unix_path() { run 30 winepath -u "$1" 2>/dev/null | tr -d '\r'; }
registry_value() { run 30 reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -nE "s/^ +$2 +REG_[A-Z]+ +//p"; }

# root may write into any folder whatever its mode; the immutable attribute
# binds root too.
lock_folder() {
  if [ "$(id -u)" -eq 0 ]; then chattr +i "$1"; else chmod 0555 "$1"; fi
  locked=$1
}
unlock_folder() {
  if [ "$(id -u)" -eq 0 ]; then chattr -i "$1"; else chmod 0755 "$1"; fi
  locked=
}

section "the installer and the portable zip"
built=$(scripts/windows-installer.sh "$layout" "$dir/installer")
setup=$(sed -n 1p <<<"$built")
zip=$(sed -n 2p <<<"$built")
version=$(sed -nE 's/^project\(kalvoran VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
stage=$dir/installer/kalvoran-$version
ls -l "$setup" "$zip"
staged=$(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
zipped=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(n.split("/", 1)[1] for n in zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
[ "$zipped" = "$staged" ] || fail "the zip holds other files than the installer: $(diff <(echo "$staged") <(echo "$zipped"))"
echo "the zip holds the $(wc -l <<<"$staged") files the installer installs"

section "a fresh Wine prefix"
program_files="$WINEPREFIX/drive_c/Program Files"
installed="$program_files/Kalvoran"
[ ! -e "$installed" ] || fail "the fresh prefix already has $installed"

section "silent install"
run 180 "$root/$setup" /S
settle
expected=$(printf '%s\nuninstall.exe\n' "$staged" | LC_ALL=C sort)
actual=$(cd "$installed" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ (< expected, > found): $(diff <(echo "$expected") <(echo "$actual"))"
echo "C:\\Program Files\\Kalvoran holds the $(wc -l <<<"$staged") staged files and uninstall.exe"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kalvoran'
declare -A wanted=(
  [DisplayName]="Kalvoran"
  [DisplayVersion]="$version"
  [Publisher]="The Kalvoran developers"
  [InstallLocation]='C:\Program Files\Kalvoran'
  [UninstallString]='"C:\Program Files\Kalvoran\uninstall.exe"'
  [QuietUninstallString]='"C:\Program Files\Kalvoran\uninstall.exe" /S'
)
for name in "${!wanted[@]}"; do
  value=$(registry_value "$uninstall_key" "$name")
  [ "$value" = "${wanted[$name]}" ] || fail "$uninstall_key $name is '$value', not '${wanted[$name]}'"
done
size=$(registry_value "$uninstall_key" EstimatedSize)
installed_kb=$(du -sk "$installed" | cut -f1)
# Windows counts whole kilobytes per file; du counts blocks: near enough.
((size > installed_kb / 2 && size < installed_kb * 2)) || fail "EstimatedSize $size KB for $installed_kb KB installed"
echo "Apps & features: $uninstall_key with ${!wanted[*]} and EstimatedSize $((size)) KB"

section "the Start-menu entries"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kalvoran"
shortcut="$menu/Kalvoran.lnk"
# Each entry: its file and the program it starts, in the same working folder.
for entry in "Kalvoran.lnk kalvoran.exe" "Kalvoran Rack.lnk kalvoran-rack.exe"; do
  link=$menu/${entry% *} program=${entry##* }
  [ -f "$link" ] || fail "no shortcut at $link"
  fields=$(scripts/lnk-fields.py "$link")
  field() { python3 -c 'import json, sys; print(json.load(sys.stdin)[sys.argv[1]] or "")' "$1" <<<"$fields"; }
  [ "$(field target)" = "C:\\Program Files\\Kalvoran\\$program" ] || fail "${entry% *} starts '$(field target)'"
  working=$(field workingDir)
  [ "$working" = '%LOCALAPPDATA%\Kalvoran' ] || fail "${entry% *}'s working folder is '$working', not each user's own"
done
expanded=$(run 60 cmd /c echo "$working" | tr -d '\r')
working_unix=$(unix_path "$expanded")
[ -d "$working_unix" ] || fail "the working folder $expanded ($working_unix) does not exist"
# Through Windows' own file calls, as the window will write its logs there.
run 30 cmd /c "echo probe>$expanded\\probe.txt"
[ "$(tr -d '\r' <"$working_unix/probe.txt")" = probe ] || fail "the working folder $expanded takes no files"
rm "$working_unix/probe.txt"
echo "Kalvoran.lnk and Kalvoran Rack.lnk start C:\\Program Files\\Kalvoran\\kalvoran.exe and kalvoran-rack.exe in $working = $expanded, which exists and takes files"

section "the installed programs' resources, as Windows reads them"
x86_64-w64-mingw32-g++-posix -O2 -static -o "$dir/resources.exe" tests/windows/resources.cpp -lversion
for program in kalvoran kalvoran-rack kalvoran-check; do
  run 60 "$dir/resources.exe" "C:\\Program Files\\Kalvoran\\$program.exe" >"$dir/$program.resources" ||
    fail "$program.exe: $(cat "$dir/$program.resources")"
  resources=$(tr -d '\r' <"$dir/$program.resources")
  for wanted in "FileVersion=$version" "ProductVersion=$version" "ProductName=Kalvoran" 'icons=1' \
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' '>PerMonitorV2, PerMonitor</dpiAwareness>' \
    '>true</longPathAware>' 'level="asInvoker"'; do
    grep -qF -- "$wanted" <<<"$resources" || fail "$program.exe's resources lack $wanted: $(head -c 600 <<<"$resources")"
  done
  echo "$program.exe: version $version, its icon, the manifest (common controls 6, per-monitor DPI, long paths)"
done

section "no windows_exporter: the task is not registered"
stored="$WINEPREFIX/drive_c/windows/system32/tasks/Kalvoran"
[ ! -e "$program_files/windows_exporter" ] || fail "the fresh prefix has a windows_exporter folder"
[ ! -e "$stored" ] || fail "the task was registered without windows_exporter's textfile folder"
echo "without C:\\Program Files\\windows_exporter\\textfile_inputs the installer registered no task"
[ ! -e "$WINEPREFIX/drive_c/windows/system32/tasks/Kalvoran USB" ] || fail "the USB task was registered, not chosen"
echo "the USB recovery task, not chosen, is not registered"

section "the installed task definition in Wine's Task Scheduler"
# Wine's Task Scheduler keeps less of a definition than Windows' (no
# triggers, principal or action), but parses it with the same schema and
# refuses what does not fit; what it kept must read as we wrote it.
run 60 schtasks /Create /XML 'C:\Program Files\Kalvoran\kalvoran-check-task.xml' /TN Kalvoran >/dev/null
[ -f "$stored" ] || fail "schtasks /Create /XML stored no task"
for setting in '<MultipleInstancesPolicy>IgnoreNew' '<ExecutionTimeLimit>PT10M' '<StartWhenAvailable>true'; do
  grep -q "$setting" "$stored" || fail "the stored task lost $setting"
done
run 60 schtasks /Delete /TN Kalvoran /F >/dev/null
[ ! -e "$stored" ] || fail "schtasks /Delete left the task"
echo "schtasks /Create /XML took the installed kalvoran-check-task.xml as the task Kalvoran; /Delete removed it"

section "the installed kalvoran-check.exe against the virtual modem on COM4"
wine_modem 4
check() { run 180 "$installed/kalvoran-check.exe" "$@"; }
status=0
check "$items" >"$dir/check.out" 2>"$dir/check.err" || status=$?
cat "$dir/check.out"
[ "$status" -eq 0 ] || fail "kalvoran-check.exe exited $status: $(grep -a -m5 '^kalvoran-check\|^Reason' "$dir/check.err" "$dir/check.out")"
[ "$(tr -d '\r' <"$dir/check.out" | grep -cE '^(AT|Reading SMS|Sending SMS): SUCCESS$')" -eq 3 ] || fail "not three SUCCESS"

section "--prometheus on standard output: LF lines, as promtool takes them"
check --prometheus "$items" >"$dir/stdout.prom" 2>/dev/null || fail "--prometheus on standard output failed"
! grep -q $'\r' "$dir/stdout.prom" || fail "standard output has CR LF line ends"
promtool check metrics <"$dir/stdout.prom"
echo "standard output is binary: $(wc -l <"$dir/stdout.prom") LF lines, which promtool takes"

section "--output that cannot be a report is refused before any port opens"
# A missing folder (a task run without windows_exporter), and every kind of
# reserved device name, with and without an extension: exit 74 with the
# reason, and the modem took no command.
wine_unplug 4
transcript=$dir/refused-transcript.bin
wine_modem 4 --transcript "$transcript"
for target in 'C:\no such folder\kalvoran.prom' CON PRN LPT1 'CONOUT$' con.prom 'C:\aux.prom' 'com9.txt'; do
  status=0
  check --prometheus --output "$target" "$items" >"$dir/refused.out" 2>"$dir/refused.all" || status=$?
  reason=$(grep -a '^kalvoran-check:' "$dir/refused.all" | tr -d '\r' || true)
  [ "$status" -eq 74 ] || fail "--output $target: exit $status, not 74 ($reason)"
  [ -n "$reason" ] || fail "--output $target: no reason given"
  [ ! -s "$transcript" ] || fail "--output $target: the modem took commands first: $(tr '\r' '|' <"$transcript" | head -c 200)"
  echo "--output $target: exit 74 before any port opened: $reason"
done
wine_unplug 4
wine_modem 4

section "--output under Wine"
reports="$WINEPREFIX/drive_c/reports"
mkdir -p "$reports"
report="$reports/kalvoran.prom"
output='C:\reports\kalvoran.prom'
x86_64-w64-mingw32-g++-posix -O2 -static -o "$dir/hold_file.exe" tests/windows/hold_file.cpp
# Starts hold_file.exe on the report with SHARING; returns once it holds it.
hold() {
  rm -f "$reports/release"
  run 150 "$dir/hold_file.exe" "$output" "$1" 'C:\reports\release' >"$dir/held.out" 2>"$dir/held.err" &
  holder=$!
  for _ in $(seq 300); do grep -q held "$dir/held.err" 2>/dev/null && return; sleep 0.1; done
  fail "hold_file.exe did not open the report: $(cat "$dir/held.err")"
}
release() {
  touch "$reports/release"
  wait "$holder" || fail "hold_file.exe failed: $(cat "$dir/held.err")"
}
# Wine's server may write its own messages into the standard error of the
# program that started it: the reason is kalvoran-check's line.
write_report() {
  status=0
  check "$@" "$items" >"$dir/output.out" 2>"$dir/output.all" || status=$?
  { grep -a '^kalvoran-check:' "$dir/output.all" || true; } | tr -d '\r' >"$dir/output.err"
}

write_report --prometheus --output "$output"
[ "$status" -eq 0 ] || fail "the first report: exit $status, $(cat "$dir/output.err")"
cp "$report" "$dir/first.prom"
promtool check metrics <"$report"

# A reader that shares deletion holds the old report throughout the run.
hold delete
write_report --health --prometheus --output "$output"
release
[ "$status" -eq 0 ] || fail "replacing a held report: exit $status, $(cat "$dir/output.err")"
cmp -s "$dir/held.out" "$dir/first.prom" || fail "the reader's handle did not read the old report whole"
promtool check metrics <"$report"
grep -q '^kalvoran_modem_info{' "$report" || fail "the report was not replaced by the --health one"
cp "$report" "$dir/second.prom"
echo "replaced while held (FILE_SHARE_DELETE): the reader read the old report whole, the file is the new one whole"

# A reader as windows_exporter's (Go's os.Open: no FILE_SHARE_DELETE) holds
# it past the writer's patience.
hold go
write_report --prometheus --output "$output"
release
[ "$status" -eq 74 ] || fail "a report held past the patience: exit $status, not 74"
grep -q "cannot replace" "$dir/output.err" || fail "no reason given: $(cat "$dir/output.err")"
cmp -s "$report" "$dir/second.prom" || fail "the old report was not kept whole"
[ "$(find "$reports" -type f | wc -l)" -eq 2 ] || fail "a temporary file was left: $(ls -A "$reports")"
echo "held without FILE_SHARE_DELETE: exit 74, $(tr -d '\r' <"$dir/output.err"), the old report kept whole"
rm "$reports/release"

lock_folder "$reports"
write_report --prometheus --output "$output"
unlock_folder "$reports"
[ "$status" -eq 74 ] || fail "a folder that cannot be written: exit $status, not 74"
grep -q "cannot create a temporary file" "$dir/output.err" || fail "no reason given: $(cat "$dir/output.err")"
cmp -s "$report" "$dir/second.prom" || fail "the old report was not kept whole"
echo "a folder that cannot be written: exit 74, $(tr -d '\r' <"$dir/output.err"), the old report kept whole"

section "silent uninstall while kalvoran-check runs"
# The program runs (a modem that never answers keeps its self-test going):
# the uninstaller removes nothing, keeps itself and its entry, and says so
# by its exit code. Run in place (_?=, which takes no quotes, so the
# folder's short name) so that its own exit code is seen.
# Its self-test gives up on such a modem after about 14 s.
wine_modem 5 --silent
check "com=5#baudrate=115200#handshake=2#modem=WAVECOM" >/dev/null 2>&1 &
running=$!
sleep 3
kill -0 "$running" 2>/dev/null || fail "kalvoran-check.exe on a silent modem ended within 3 s"
status=0
short=$(run 30 winepath -s 'C:\Program Files\Kalvoran' 2>/dev/null | tr -d '\r')
run 120 "$installed/uninstall.exe" /S "_?=$short" || status=$?
# The check ends on its own once its self-test gives up; every program of
# the prefix is then waited for. Killing the loader instead may leave the
# Windows process running, which would hold the next uninstall back too.
wait "$running" 2>/dev/null || true
settle
wine_unplug 5
[ "$status" -eq 3 ] || fail "the uninstaller exited $status, not 3, while kalvoran-check ran"
still=$(cd "$installed" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$still" = "$expected" ] || fail "the uninstaller removed files while kalvoran-check ran: $(diff <(echo "$expected") <(echo "$still"))"
run 30 reg query "$uninstall_key" >/dev/null 2>&1 || fail "the Apps & features entry went while kalvoran-check ran"
echo "while kalvoran-check.exe ran: exit $status, every file, uninstall.exe and the Apps & features entry kept"

section "silent uninstall"
run 120 "$installed/uninstall.exe" /S
settle
[ ! -e "$installed" ] || fail "left behind: $(cd "$installed" && find .)"
[ ! -e "$shortcut" ] && [ ! -e "$(dirname "$shortcut")" ] || fail "the Start-menu entry is left"
[ ! -e "$working_unix" ] || fail "the installer's working folder $working_unix is left"
[ ! -e "$WINEPREFIX/drive_c/ProgramData/Kalvoran" ] || fail "the scheduled check's working folder is left"
for key in "$uninstall_key" 'HKLM\Software\Microsoft\Active Setup\Installed Components\Kalvoran'; do
  if run 30 reg query "$key" >/dev/null 2>&1; then fail "$key is left"; fi
done
"$wineserver" -k 2>/dev/null || true
if grep -qi 'Kalvoran' "$WINEPREFIX/system.reg"; then fail "system.reg still names Kalvoran: $(grep -i kalvoran "$WINEPREFIX/system.reg")"; fi
echo "no installed file, folder, shortcut or registry entry is left (system.reg names no Kalvoran)"

section "installed into another folder, with windows_exporter's textfile folder"
textfile="$program_files/windows_exporter/textfile_inputs"
mkdir -p "$textfile"
# /D= takes no quotes, and Wine quotes an argument with a space: a folder
# without one.
other='C:\Tools\Kalvoran'
other_unix="$WINEPREFIX/drive_c/Tools/Kalvoran"
run 180 "$root/$setup" /S "/D=$other"
settle
actual=$(cd "$other_unix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files in $other differ: $(diff <(echo "$expected") <(echo "$actual"))"
scripts/check-task-xml.py "$other_unix/kalvoran-check-task.xml" package/systemd/kalvoran-check.service \
  "$other\kalvoran-check.exe"
[ -f "$stored" ] || fail "windows_exporter's textfile folder is there, but no task was registered"
echo "in $other: the task names $other\\kalvoran-check.exe and is registered"

section "the uninstaller removes the task and its metrics"
echo 'kalvoran_modem_up{port="1"} 1' >"$textfile/kalvoran.prom"
echo 'windows_cpu_time_total 1' >"$textfile/other.prom"
run 120 "$other_unix/uninstall.exe" /S
settle
[ ! -e "$other_unix" ] || fail "left behind in $other: $(cd "$other_unix" && find .)"
[ ! -e "$stored" ] || fail "the task Kalvoran is left registered"
[ ! -e "$textfile/kalvoran.prom" ] || fail "the task's metrics file is left for windows_exporter to export"
[ -f "$textfile/other.prom" ] || fail "the uninstaller removed another program's metrics"
"$wineserver" -k 2>/dev/null || true
if grep -qi 'Kalvoran' "$WINEPREFIX/system.reg"; then fail "system.reg still names Kalvoran: $(grep -i kalvoran "$WINEPREFIX/system.reg")"; fi
echo "the task, its metrics file and every installed file are gone; other metrics stay"

section "the USB recovery task, when chosen, and its removal"
usb_stored="$WINEPREFIX/drive_c/windows/system32/tasks/Kalvoran USB"
run 180 "$root/$setup" /S /USBTASK
settle
[ -f "$usb_stored" ] || fail "/USBTASK registered no task Kalvoran USB"
usb_xml=$(iconv -f UTF-16 -t UTF-8 "$installed/kalvoran-check-usb-task.xml" | tr -d '\r')
for wanted in '<RunLevel>HighestAvailable</RunLevel>' '<UserId>S-1-5-18</UserId>' '<Interval>PT15M</Interval>' \
  '<Arguments>--recover --recover-up-to usb-reset --recover-state "C:\ProgramData\Kalvoran\recover" --ports scan '; do
  grep -qF -- "$wanted" <<<"$usb_xml" || fail "the USB task's definition lacks $wanted"
done
[ -d "$WINEPREFIX/drive_c/ProgramData/Kalvoran/recover" ] || fail "the USB task's state folder was not made"
run 120 "$installed/uninstall.exe" /S
settle
[ ! -e "$usb_stored" ] || fail "the task Kalvoran USB is left registered"
[ ! -e "$stored" ] || fail "the task Kalvoran is left registered"
[ ! -e "$installed" ] || fail "left behind: $(cd "$installed" && find .)"
[ ! -e "$WINEPREFIX/drive_c/ProgramData/Kalvoran" ] || fail "the USB task's state folder is left"
echo "/USBTASK registered Kalvoran USB (highest privileges, LocalSystem, up to usb-reset); the uninstall removed it"
