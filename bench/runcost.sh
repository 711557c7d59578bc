#!/usr/bin/env bash
# Benchmark of the fixed cost of a qvvol run: an empty source file built
# (/B) into help databases of 1 and of 150 volumes, the same run again and
# again (each rebuilds the same empty volume).  Whatever such a run costs
# comes with the run, not with text: the start, opening the index and the
# volume table, the journal, the Contents volume, the syncs and the end.
# The target: flat in the number of volumes.  Reports for each size the
# median wall milliseconds over the runs, and the system calls of one run
# (strace -c -f): all, fdatasync, newfstatat, getdents64 and openat.
#
#   bench/runcost.sh [qvvol-binary] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qvvol=${1:-$root/build/normal/qvvol}
runs=${2:-21}
qvvol=$(cd "$(dirname "$qvvol")" && pwd)/$(basename "$qvvol")
[ -x "$qvvol" ] || { echo "no $qvvol" >&2; exit 1; }
work=$(mktemp -d /tmp/qvrunbenchXXXXXX)
trap 'rm -rf "$work"' EXIT
export QV_SCREEN=headless
unset QV_DRIVES QV_KEYS QV_KEYFILE
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"

# The database <dir>/help of <volumes> volumes of 20 topics each, and the
# empty source <dir>/empty.txt.
database() {
  local dir=$1 volumes=$2 i v
  mkdir -p "$dir/src"
  for ((i = 0; i < volumes; i++)); do
    v=$(printf 'v%03d' "$i")
    awk -v v="$v" 'BEGIN {
      for (t = 0; t < 20; t++) { print "+++ " v " topic " t; print "Text of " v " topic " t "."; print "---" } }' \
      >"$dir/src/$v.txt"
    (cd "$dir" && "$qvvol" help "$v=$v.qvd" "src/$v.txt" /B >/dev/null 2>&1) || {
      echo "building $v failed" >&2
      exit 1
    }
  done
  : >"$dir/empty.txt"
}

run() { (cd "$1" && "$qvvol" help empty=empty.qvd empty.txt /B); }

printf '%-8s %9s %7s %7s %9s %9s %7s\n' volumes median_ms calls fsyncs newfstatat getdents openat
declare -A ms
for volumes in 1 150; do
  dir="$work/db$volumes"
  database "$dir" "$volumes"
  run "$dir" >/dev/null 2>&1 # the empty volume is there from now on
  t=()
  for ((i = 0; i < runs; i++)); do
    read -r s _ < <(measure run "$dir")
    t+=("$s")
  done
  ms[$volumes]=$(printf '%s\n' "${t[@]}" | median | awk '{ printf "%.2f", $1 * 1000 }')
  calls=na fsyncs=na stats=na dents=na opens=na
  if command -v strace >/dev/null; then
    strace -c -f -o "$work/strace.out" "$qvvol" >/dev/null 2>&1 || true
    (cd "$dir" && strace -c -f -o "$work/strace.out" "$qvvol" help empty=empty.qvd empty.txt /B \
      >/dev/null 2>&1) || true
    count() { awk -v n="$1" '$NF == n { print $4 } END {}' "$work/strace.out" | head -n 1; }
    calls=$(count total)
    fsyncs=$(count fdatasync)
    stats=$(count newfstatat)
    dents=$(count getdents64)
    opens=$(count openat)
  fi
  printf '%-8d %9s %7s %7s %9s %9s %7s\n' "$volumes" "${ms[$volumes]}" "$calls" "${fsyncs:-0}" \
    "${stats:-0}" "${dents:-0}" "${opens:-0}"
done
awk -v a="${ms[1]}" -v b="${ms[150]}" 'BEGIN {
  printf "150 volumes take %.2f times the time of 1 volume\n", b / (a > 0 ? a : 0.001) }'
