#!/usr/bin/env bash
# Checks the house style of the C++ sources: every file as clang-format
# (.clang-format at the root) would leave it, and one divider style, a
# section of a file opened by
#
#   // ---------------------------------------------------------------- name
#
#   scripts/check-style.sh [root]
#
# Prints each file that breaks the style and fails when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
dirs=()
for d in lib qvvol qvview qvman qvcheck qvhtml tests bench fuzz examples; do
  [ -d "$d" ] && dirs+=("$d")
done
files=$(find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
bad=0
for f in $files; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "$f: not as clang-format leaves it (clang-format -i $f)"
    bad=1
  fi
done
# A comment that opens with dashes is a divider; any shape but the one
# above is a second style.  (The rules under a table's column titles are
# indented further, "//   ----  ----", and are not dividers.)
if others=$(grep -nE '^[[:space:]]*// -{4,}' $files | grep -vE ':[[:space:]]*// -{64} [^ -]'); then
  sed 's/$/   <- a divider is "\/\/", 64 dashes and its name/' <<<"$others"
  bad=1
fi
if [ "$bad" -ne 0 ]; then
  echo "check-style: files against the house style" >&2
  exit 1
fi
echo "check-style: $(echo "$files" | wc -w) files in the house style"
