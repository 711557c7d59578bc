#!/usr/bin/env bash
# Benchmark of qvview --print as a whole process: one topic printed from
# help databases of 1,000, 10,000 and 50,000 topics (the compile
# benchmark's corpus, bench/common.sh, built with qvvol one volume of 1,000
# topics at a time), side by side with cat of a file holding the same
# topic text (the floor for a process that starts, reads and writes).  The
# topic is the last one of the corpus, in its last volume.  Reports for
# each size the median wall milliseconds of both over the runs, their
# ratio, and the largest peak memory.  The target: flat in the database's
# size, within 3 times the floor.
#
#   bench/view.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/normal}
runs=${2:-21}
build=$(cd "$build" && pwd)
for prog in qvvol qvview; do
  [ -x "$build/$prog" ] || { echo "no $prog in $build" >&2; exit 1; }
done
work=$(mktemp -d /tmp/qvviewbenchXXXXXX)
trap 'rm -rf "$work"' EXIT
export QV_SCREEN=headless
unset QV_DRIVES QV_KEYS QV_KEYFILE
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"

# The database <dir>/help of <topics> topics; prints the last topic's symbol.
database() {
  local dir=$1
  qv_database "$build/qvvol" "$dir" "$2"
  grep '^+++ ' "$(ls "$dir"/src/v*.txt | tail -n 1)" | tail -n 1 | cut -c5-
}

printf '%-8s %9s %9s %7s %9s %8s %8s\n' topics index_kB qvview_ms cat_ms ratio qv_peak cat_peak
for topics in 1000 10000 50000; do
  dir="$work/db$topics"
  mkdir -p "$dir"
  symbol=$(database "$dir" "$topics")
  "$build/qvview" --print "$dir/help" "$symbol" >"$dir/topic.txt"
  [ -s "$dir/topic.txt" ] || { echo "nothing printed for $symbol" >&2; exit 1; }
  index=$(($(stat -c %s "$dir/HELP.QVX") / 1024))
  qv=() ct=() qpeak=0 cpeak=0
  for ((i = 0; i < runs; i++)); do
    read -r ms kb < <(measure "$build/qvview" --print "$dir/help" "$symbol")
    qv+=("$ms")
    [ "$kb" -gt "$qpeak" ] && qpeak=$kb
    read -r ms kb < <(measure cat "$dir/topic.txt")
    ct+=("$ms")
    [ "$kb" -gt "$cpeak" ] && cpeak=$kb
  done
  q=$(printf '%s\n' "${qv[@]}" | median)
  c=$(printf '%s\n' "${ct[@]}" | median)
  awk -v t="$topics" -v i="$index" -v q="$q" -v c="$c" -v qp="$qpeak" -v cp="$cpeak" 'BEGIN {
    printf "%-8d %9d %9.2f %7.2f %9.2f %8d %8d\n", t, i, q * 1000, c * 1000, q / (c > 0 ? c : 0.000001), qp, cp }'
done
