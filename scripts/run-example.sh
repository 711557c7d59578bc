#!/usr/bin/env bash
# Builds the programs the example needs, compiles the example help in
# examples/ into a help database under build/example, and shows its
# Contents topic with qvview:
# in the viewer when a terminal is there (Esc leaves it), printed as text
# when there is none (or when the output goes to a pipe or a file).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the programs the example runs: the volume manager builds the help,
# the documentation generator writes the editor manual, the viewer shows it.
cmake --build build/normal -j "$(nproc)" --target qvvol qvman qvview
echo "Built build/normal/qvvol, build/normal/qvman and build/normal/qvview"
echo
examples/build.sh build/normal/qvvol build/example
echo
if [ -t 0 ] && [ -t 1 ] && [ "${QV_SCREEN:-}" != headless ]; then
  build/normal/qvview build/example/quorvane
  echo "Shown with: build/normal/qvview build/example/quorvane"
else
  echo "The Contents topic (build/normal/qvview --print build/example/quorvane):"
  echo
  build/normal/qvview --print build/example/quorvane
fi
