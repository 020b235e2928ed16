#!/usr/bin/env bash
# The offer in package/windows/Qt-sources.txt holds: every file it names
# under package/windows/qt/ is there, the rebuild script parses, and its dry
# run (which builds nothing) takes the sources by the sums, applies the
# patch shipped beside it and passes each option the notes list. Qt itself
# is never built here.
#   tests/windows/qt-kit-notes.sh [SOURCE-DIR]
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
offer=$src/package/windows/Qt-sources.txt
notes=$src/package/windows/qt/README.md
script=$src/package/windows/qt/rebuild-qt-kit.sh
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

named=$(grep -oE 'package/windows/qt/[A-Za-z0-9._-]+' "$offer" | sort -u)
[ "$(wc -l <<<"$named")" -ge 3 ] || fail "Qt-sources.txt names fewer than the notes, the script and the patch: $named"
for file in $named; do
  [ -s "$src/$file" ] || fail "Qt-sources.txt names $file, which is missing or empty"
done
patch_name=qtbase-no-opengl-windows-plugin.patch
grep -q "$patch_name" "$offer" || fail "Qt-sources.txt does not name the patch"
grep -q "^+++ b/src/plugins/platforms/windows/" "$src/package/windows/qt/$patch_name" ||
  fail "the patch does not change the Windows platform plug-in"

bash -n "$script" || fail "rebuild-qt-kit.sh does not parse"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
steps=$(bash "$script" --dry-run --serialport /nowhere/qtserialport.tar.xz "$work/kit") ||
  fail "the dry run failed: $steps"
[ -z "$(ls -A "$work")" ] || fail "the dry run left files: $(ls -A "$work")"
# The sources, by name and sum, as the offer and the notes give them.
for fact in 6.4.2+dfsg-10 4f14b89a9463a540fd84a6718b8519a2297119b454ef547721015a9e9019ae9e \
  682626d3ae07074df0f707dab880f1eab1c133a04d5bed688a3ec63af305ae89; do
  grep -q "$fact" <<<"$steps" || fail "the dry run does not use $fact"
  grep -q "$fact" "$notes" || fail "the notes do not give $fact"
done
grep -q "4f14b89a9463a540fd84a6718b8519a2297119b454ef547721015a9e9019ae9e" "$offer" || fail "the offer lost qtbase's sum"
grep -qE "^\+ patch .* -i $src/package/windows/qt/$patch_name\$" <<<"$steps" ||
  fail "the dry run does not apply the shipped patch"
# Every feature the notes list as off is off in the configure step, and no other.
configure=$(grep -E '^\+ cmake -G Ninja -S .*qtbase' <<<"$steps")
listed=$(sed -n '/^- qtbase: Release/,/^- qtserialport/p' "$notes" | tr '\n' ' ' | tr -s ' ' |
  grep -oE '`[a-z0-9_ ]+`' | tr -d '`' | tr ' ' '\n' | sed '/^$/d' | sort)
passed=$(grep -oE -- '-DFEATURE_[a-z0-9_]+=OFF' <<<"$configure" | sed -E 's/-DFEATURE_(.*)=OFF/\1/' | sort)
[ -n "$listed" ] && [ "$listed" = "$passed" ] ||
  fail "features off: the notes list [$(echo $listed)], the configure step passes [$(echo $passed)]"
for option in -DBUILD_SHARED_LIBS=ON -DFEATURE_testlib=ON -DQT_HOST_PATH=/usr; do
  grep -q -- "$option" <<<"$configure" || fail "the configure step lacks $option"
done
# A rebuild without the qtserialport sources stops before it starts.
status=0
bash "$script" --serialport /nowhere/qtserialport.tar.xz "$work/real" >"$work/out" 2>&1 || status=$?
[ "$status" = 66 ] && [ ! -e "$work/real" ] || fail "a missing qtserialport tarball: exit $status, $(cat "$work/out")"

[ "$failures" = 0 ] && echo "PASS: the Qt kit's notes, script and patch are where Qt-sources.txt says"
exit "$failures"
