#!/usr/bin/env bash
# Checks that every layer includes only itself and the layers below it.
#
#   scripts/check-layers.sh [root]
#
# The layers, lowest first, are read from the root's CMakeLists.txt
# (QV_LAYERS, QV_PROGRAMS), where the build takes them from.  A file of
# lib/<dir>/ belongs to the layer <dir>; a file of a program's directory
# sits above every layer.  Every
# #include "dir/name.h" in lib/ and the program directories is checked:
# the included file's layer must not lie above the including file's.
# Includes without a directory (a program's own headers) are its own.
# Prints each include against the order and fails when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

list() { sed -n "s/^set($1 \(.*\))\$/\1/p" CMakeLists.txt; }
read -r -a layers <<<"$(list QV_LAYERS)"
read -r -a programs <<<"$(list QV_PROGRAMS)"
if [ ${#layers[@]} -eq 0 ] || [ ${#programs[@]} -eq 0 ]; then
  echo "check-layers: no QV_LAYERS or QV_PROGRAMS in $root/CMakeLists.txt" >&2
  exit 2
fi

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done
top=${#layers[@]}
for p in "${programs[@]}"; do rank[$p]=$top; done

# The layer of a path dir/name.ext (relative to lib/ or the root).
layer_of() { echo "${1%%/*}"; }

bad=0
dirs=(lib)
for p in "${programs[@]}"; do [ -d "$p" ] && dirs+=("$p"); done
files=$(find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
for f in $files; do
  rel=${f#lib/}
  own=$(layer_of "$rel")
  [ -n "${rank[$own]:-}" ] || continue
  while IFS=: read -r line inc; do
    to=$(layer_of "$inc")
    if [ -z "${rank[$to]:-}" ]; then
      echo "$f:$line: includes \"$inc\", which is in no layer"
      bad=1
    elif [ "${rank[$to]}" -gt "${rank[$own]}" ]; then
      echo "$f:$line: $own includes \"$inc\" of $to, a layer above it"
      bad=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]*/' "$f" |
    sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done
if [ "$bad" -ne 0 ]; then
  echo "check-layers: includes against the layer order (${layers[*]} < programs)" >&2
  exit 1
fi
echo "check-layers: $(echo "$files" | wc -w) files follow ${layers[*]} < programs"
