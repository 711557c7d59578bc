#!/usr/bin/env bash
# Benchmark of qvcheck and qvview --search as whole processes over help
# databases of 1,000, 10,000 and 50,000 topics (the compile benchmark's
# corpus, bench/common.sh, built with qvvol one volume of 1,000 topics at
# a time), side by side with cat of all the database's volume files (the
# floor for a process that reads every topic).  qvcheck checks the whole
# database (every entry, header and phrase); the search looks for a word
# no topic holds, so that every line of every topic is read.  Reports for
# each size the median wall milliseconds over the runs, the ratios to cat,
# the milliseconds per 1,000 topics (flat when the time is linear in the
# size) and the largest peak memory.  The target: within 5 times cat,
# linear in the size.
#
#   bench/check.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/normal}
runs=${2:-11}
build=$(cd "$build" && pwd)
for prog in qvvol qvview qvcheck; do
  [ -x "$build/$prog" ] || { echo "no $prog in $build" >&2; exit 1; }
done
work=$(mktemp -d /tmp/qvcheckbenchXXXXXX)
trap 'rm -rf "$work"' EXIT
export QV_SCREEN=headless
unset QV_DRIVES QV_KEYS QV_KEYFILE
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"

printf '%-8s %9s %8s %8s %9s %6s %9s %6s %12s %12s %8s\n' topics volumes_kB problems cat_ms \
  check_ms ratio search_ms ratio check_ms/1k search_ms/1k qv_peak
for topics in 1000 10000 50000; do
  dir="$work/db$topics"
  mkdir -p "$dir"
  qv_database "$build/qvvol" "$dir" "$topics"
  # The corpus's phrases name symbols the corpus mostly lacks: qvcheck
  # reports them, which is part of the work timed.
  "$build/qvcheck" "$dir/help" >"$dir/report" || true
  problems=$(wc -l <"$dir/report")
  volumes=$(cat "$dir"/*.QVD | wc -c)
  read -r c _ < <(timed sh -c "cat '$dir'/*.QVD >/dev/null")
  read -r k kp < <(timed "$build/qvcheck" "$dir/help")
  read -r s sp < <(timed "$build/qvview" --print --search zebra "$dir/help")
  awk -v t="$topics" -v v="$volumes" -v p="$problems" -v c="$c" -v k="$k" -v s="$s" -v kp="$kp" -v sp="$sp" 'BEGIN {
    c = c > 0 ? c : 0.000001
    printf "%-8d %9d %8d %8.2f %9.2f %6.2f %9.2f %6.2f %12.2f %12.2f %8d\n", t, v / 1024, p, c * 1000,
      k * 1000, k / c, s * 1000, s / c, k * 1e6 / t, s * 1e6 / t, (kp > sp ? kp : sp) }'
done
