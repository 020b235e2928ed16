#!/usr/bin/env bash
# Fails, naming each file, when a C++ file of ours is not in the house style
# (.clang-format). The formatter is Debian 12's clang-format-14 by its full
# name, not whichever "clang-format" is first on PATH: another version
# formats some constructs differently, and the check must give the same
# verdict on every machine.
#   scripts/check-format.sh          check every tracked C++ file
#   scripts/check-format.sh FILE...  check these files only
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=clang-format-14
command -v "$formatter" >/dev/null || {
  echo "$formatter is missing: scripts/deps.sh test installs it" >&2
  exit 2
}

if [ $# -gt 0 ]; then
  files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')
else
  # An unpacked source tree without its history: every C++ file but the
  # build directories'.
  mapfile -t files < <(find . -path './build*' -prune -o -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
    -o -name '*.cxx' -o -name '*.h' -o -name '*.hh' -o -name '*.hpp' \) -print | sed 's|^\./||' | sort)
fi

# One run over all files; its complaints name each file as "FILE:LINE:COL:".
if report=$("$formatter" --style=file --dry-run --Werror "${files[@]}" 2>&1); then
  echo "formatting: ${#files[@]} files in the house style"
  exit 0
fi
echo "not in the house style (fix with: $formatter -i FILE):" >&2
grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
exit 1
