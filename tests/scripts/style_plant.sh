#!/usr/bin/env bash
# The style check on a copy of the tree: it passes as the tree stands, and
# fails, naming the file, on a file clang-format would change and on a
# divider of another style.
#
#   tests/scripts/style_plant.sh <source-dir>
set -euo pipefail
src=$1
copy=$(mktemp -d /tmp/qvstyleXXXXXX)
trap 'rm -rf "$copy"' EXIT
cp -r "$src/lib" "$src/.clang-format" "$copy"/
mkdir -p "$copy/scripts"
cp "$src/scripts/check-style.sh" "$copy/scripts/"
check() { bash "$copy/scripts/check-style.sh" "$copy"; }
check >/dev/null
plant() {
  local file=$copy/lib/$1 text=$2
  cp "$file" "$file.keep"
  printf '%s\n' "$text" >>"$file"
  if out=$(check 2>&1); then
    echo "the style check missed \"$text\" planted in $1" >&2
    exit 1
  fi
  grep -q "lib/$1" <<<"$out" || { echo "$out" >&2; exit 1; }
  mv "$file.keep" "$file"
}
plant util/str.cpp 'static int  planted( int x ){return x;}'
plant btree/node.cpp '// ---- planted section ----------------------'
check >/dev/null
echo "every planted file was caught"
