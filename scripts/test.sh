#!/usr/bin/env bash
# Runs every test: the layer order of the includes, the house style
# (clang-format and one divider style), the suites in a normal build, the
# suites again under AddressSanitizer and UndefinedBehaviorSanitizer, and
# each fuzz target for a fixed number of runs over its seed corpus
# (clang's libFuzzer).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
jobs=$(nproc)
export QV_SCREEN=headless
scripts/check-layers.sh
scripts/check-style.sh

cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/normal -j "$jobs"
ctest --test-dir build/normal -j "$jobs" --output-on-failure

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_FUZZ=ON -DQV_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$jobs"
for bin in build/fuzz/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=${bin##*/fuzz_}
  # Full paths: a target may change its working directory (libFuzzer reads
  # the corpus and writes new inputs and crashes after that).
  corpus=$root/build/fuzz/corpus/$name
  mkdir -p "$corpus"
  [ -d fuzz/corpus/$name ] && cp -r fuzz/corpus/$name/. "$corpus"/
  [ -d build/normal/fuzz-seeds/$name ] && cp -r build/normal/fuzz-seeds/$name/. "$corpus"/
  echo "fuzz $name"
  mkdir -p build/fuzz/artifacts
  "$bin" -runs=20000 -max_len=4096 -artifact_prefix="$root/build/fuzz/artifacts/$name-" "$corpus" 2>&1 |
    tail -n 3
done
echo "all tests passed"
