#!/usr/bin/env bash
# Builds the Windows installer and the portable zip from the Windows layout
# folder (scripts/windows.sh's out/windows/kalvoran/): the programs, the Qt
# DLLs and plug-ins and the MinGW run-time DLLs it holds, our licence, Qt's
# LGPL-3.0 (and the GPL-3.0 it builds on) with where Qt's sources are, the
# run-time DLLs' licences and the Task Scheduler definition.
#   scripts/windows-installer.sh [LAYOUT [WORK]]
#     LAYOUT  default out/windows/kalvoran
#     WORK    scratch folder, default build-windows-installer
# Leaves out/kalvoran-<version>-setup.exe and out/kalvoran-<version>-portable.zip
# and prints their paths.
set -euo pipefail
cd "$(dirname "$0")/.."
layout=${1:-out/windows/kalvoran}
work=${2:-build-windows-installer}

for program in kalvoran.exe kalvoran-rack.exe kalvoran-check.exe; do
  [ -f "$layout/$program" ] || { echo "$layout has no $program: run scripts/windows.sh first" >&2; exit 1; }
done
command -v makensis >/dev/null || scripts/deps.sh windows

version=$(sed -nE 's/^project\(kalvoran VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt's project()" >&2; exit 1; }
mkdir -p out "$work"
work=$(cd "$work" && pwd)
stage=$work/kalvoran-$version
rm -rf "$stage"
mkdir -p "$stage/licences"

# Windows' own editors want CR LF.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
cp -a "$layout/." "$stage/"
crlf LICENSE "$stage/LICENSE.txt"
crlf /usr/share/common-licenses/LGPL-3 "$stage/licences/LGPL-3.0.txt"
crlf /usr/share/common-licenses/GPL-3 "$stage/licences/GPL-3.0.txt"
crlf package/windows/Qt-sources.txt "$stage/licences/Qt-sources.txt"
# kalvoran-check.exe holds RE2, compiled from Debian's source package (scripts/deps.sh).
crlf /usr/src/kalvoran-re2/LICENSE "$stage/licences/RE2.txt"
{
  cat /usr/share/doc/gcc-mingw-w64-base/copyright
  printf '\n\n'
  cat /usr/share/doc/mingw-w64-common/copyright
} >"$work/runtime.txt"
crlf "$work/runtime.txt" "$stage/licences/MinGW-runtime.txt"
# Already UTF-16 with CR LF, as schtasks reads it.
cp package/windows/kalvoran-check-task.xml package/windows/kalvoran-check-usb-task.xml "$stage/"

# The lists of files for the installer and the uninstaller, in Windows'
# path form; folders are removed deepest first, and only when empty; and
# the check that none of the files is left.
windows_path() { printf '%s' "$1" | tr / '\\'; }
files=$(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
folders=$(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort -r)
{
  while IFS= read -r file; do
    folder=$(dirname "$file")
    if [ "$folder" = . ]; then echo 'SetOutPath "$INSTDIR"'; else echo "SetOutPath \"\$INSTDIR\\$(windows_path "$folder")\""; fi
    echo "File \"$stage/$file\""
  done <<<"$files"
  echo 'SetOutPath "$INSTDIR"'
} >"$stage.files.nsh"
{
  while IFS= read -r file; do echo "Delete \"\$INSTDIR\\$(windows_path "$file")\""; done <<<"$files"
  while IFS= read -r folder; do
    [ -n "$folder" ] && echo "RMDir \"\$INSTDIR\\$(windows_path "$folder")\""
  done <<<"$folders"
} >"$stage.unfiles.nsh"
# What is still there after the removal: counted in $R9.
while IFS= read -r file; do
  printf '${If} ${FileExists} "$INSTDIR\\%s"\n  IntOp $R9 $R9 + 1\n${EndIf}\n' "$(windows_path "$file")"
done <<<"$files" >"$stage.unleft.nsh"

setup=out/kalvoran-$version-setup.exe
timeout 300 makensis -V2 -DVERSION="$version" -DSETUP_VERSION="${version//./,}" -DSTAGE="$stage" -DOUTFILE="$PWD/$setup" \
  package/windows/kalvoran.nsi </dev/null

# The portable zip: the same files under one folder, fixed times and order so
# that the same files give the same zip.
zip=out/kalvoran-$version-portable.zip
python3 - "$stage" "$zip" <<'EOF'
import os, sys, zipfile
stage, target = sys.argv[1], sys.argv[2]
root = os.path.basename(stage)
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    for folder, subfolders, names in sorted(os.walk(stage)):
        subfolders.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            entry = zipfile.ZipInfo(os.path.join(root, os.path.relpath(path, stage)), (2026, 1, 1, 0, 0, 0))
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o644 << 16
            with open(path, "rb") as source:
                archive.writestr(entry, source.read())
EOF
echo "$setup"
echo "$zip"
