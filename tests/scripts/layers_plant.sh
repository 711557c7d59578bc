#!/usr/bin/env bash
# The layer check on a copy of the tree: it passes as the tree stands, and
# fails, naming the file, once a lower layer includes a header of a higher
# one (the help database including the menus, a menu module including a
# viewer module, a layer including a program's header).
#
#   tests/scripts/layers_plant.sh <source-dir>
set -euo pipefail
src=$1
copy=$(mktemp -d /tmp/qvlayersXXXXXX)
trap 'rm -rf "$copy"' EXIT
cp -r "$src/lib" "$src/CMakeLists.txt" "$copy"/
mkdir -p "$copy/scripts"
cp "$src/scripts/check-layers.sh" "$copy/scripts/"
check() { bash "$copy/scripts/check-layers.sh" "$copy"; }
check >/dev/null
for plant in "help/xbtree.cpp:forms/menu.h" "forms/iou.cpp:viewer/hlpview.h" \
             "btree/node.cpp:qvvol/volops.h" "screen/err.cpp:keys/key.h"; do
  file=$copy/lib/${plant%%:*}
  cp "$file" "$file.keep"
  echo "#include \"${plant#*:}\"" >>"$file"
  if out=$(check 2>&1); then
    echo "the check missed ${plant#*:} planted in ${plant%%:*}" >&2
    exit 1
  fi
  grep -q "lib/${plant%%:*}:.*${plant#*:}" <<<"$out" || { echo "$out" >&2; exit 1; }
  mv "$file.keep" "$file"
done
check >/dev/null
echo "every planted include was caught"
