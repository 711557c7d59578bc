#!/usr/bin/env bash
# The whole byte-damage sweep over the golden help database: every byte of
# its index, volume table, volumes and Contents volume set to 0x00, 0xFF and
# xor 0x55, each damaged copy looked up and read, and /D and /B run on
# every one (the test command runs a sample).  Prints the table of outcomes.
# Usage: scripts/damage-sweep.sh [build directory, default build/normal]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/normal}" && pwd) # the test changes its directory
QV_SCREEN=headless QV_DAMAGE_FULL=1 QV_BIN="$build" \
  "$build/tests/test_qvvol" --gtest_filter='Damage.*'
