#!/usr/bin/env bash
# The installed library as an application developer meets it: installs the
# build tree into a scratch prefix, checks that every installed header
# compiles on its own, builds the example application (examples/app)
# against the prefix with find_package and with pkg-config, then moves the
# prefix and builds both ways again from its new place.  The last build is
# left in <build-dir>/example-app for the tests that run the application.
#
#   tests/scripts/install_app.sh <source-dir> <build-dir> <c++-compiler> [<flags>]
#
# flags go to every compile and link of the application (the sanitizer
# build's, whose library needs them).
set -euo pipefail
src=$1
build=$2
cxx=$3
flags=${4:-}
work=$(mktemp -d /tmp/qvinstallXXXXXX)
trap 'rm -rf "$work"' EXIT
export QV_SCREEN=headless

fail() {
  echo "$*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; }

# Each public header on its own, as the oldest standard the package asks for.
for header in $(cd "$work/prefix/include" && find quorvane -name '*.h' | sort); do
  echo "#include <$header>" | "$cxx" -std=c++17 $flags -fsyntax-only -x c++ \
    -I"$work/prefix/include/quorvane" -I"$work/prefix/include" - ||
    fail "installed header $header does not compile on its own"
done

# Builds and runs the example against prefix with find_package into dir.
with_cmake() {
  local prefix=$1 dir=$2
  rm -rf "$dir"
  { cmake -S "$src/examples/app" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" &&
      cmake --build "$dir"; } >"$work/cmake.log" 2>&1 ||
    { cat "$work/cmake.log"; fail "the example did not build with find_package from $prefix"; }
  [ -f "$dir/CONTACTS.QVX" ] || fail "no help database beside the example in $dir"
  run "$dir"
}

# The same with the flags pkg-config gives, the help database copied from
# the find_package build.
with_pkg_config() {
  local prefix=$1 dir=$2
  local pc
  pc=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs quorvane) ||
    fail "pkg-config does not know quorvane in $prefix"
  mkdir -p "$dir"
  "$cxx" $flags "$src/examples/app/contacts.cpp" $pc -o "$dir/contacts" ||
    fail "the example did not build with pkg-config from $prefix"
  cp "$build/example-app/"CONTACTS.* "$build/example-app/"CTS*.QVD "$dir"/
  run "$dir"
}

# Headless, F1 on the first menu entry shows its topic and Esc ends both.
run() {
  (cd "$1" && QV_KEYS="F1,Esc,Esc" ./contacts) >"$work/run.log" 2>&1 ||
    { cat "$work/run.log"; fail "the example built in $1 did not run"; }
}

with_cmake "$work/prefix" "$build/example-app"
with_pkg_config "$work/prefix" "$work/pc"
mv "$work/prefix" "$work/moved"
if grep -rlF "$work/prefix" "$work/moved" >/dev/null; then
  fail "the installed tree names its first prefix: $(grep -rlF "$work/prefix" "$work/moved")"
fi
with_cmake "$work/moved" "$build/example-app"
with_pkg_config "$work/moved" "$work/pc-moved"
echo "the example built against the installed package, before and after a move"
