#!/usr/bin/env bash
# Benchmark of qvcheck --sources as a whole process over the compile
# benchmark's corpus (bench/common.sh: 10,000 and 50,000 topics in files of
# 500, about 12 lines of 60 characters and 2 reference phrases each), side
# by side with cat of the same source files (the floor for a process that
# reads every byte of them).  The check reads every file, follows the
# volume they would make, holds every symbol and judges every phrase; the
# corpus's phrases mostly name symbols it lacks, so the report is long and
# part of the work timed.  Reports the median wall milliseconds over the
# runs, the ratio to cat, the report's lines and the largest peak memory,
# twice: with both outputs thrown away (>/dev/null, where cat's own cost is
# the reading alone) and with both read through a pipe (| wc -c, as a
# caller reads them).  The target: within 2 times cat.
#
#   bench/sources.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/normal}
runs=${2:-11}
build=$(cd "$build" && pwd)
[ -x "$build/qvcheck" ] || { echo "no qvcheck in $build" >&2; exit 1; }
work=$(mktemp -d /tmp/qvsourcesbenchXXXXXX)
trap 'rm -rf "$work"' EXIT
export QV_SCREEN=headless
unset QV_DRIVES QV_KEYS QV_KEYFILE
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"

printf '%-8s %6s %8s %9s %6s %13s %14s %10s %8s %8s\n' topics MB cat_ms check_ms ratio cat_piped_ms check_piped_ms ratio_pipe problems peak_kB
for topics in 10000 50000; do
  src="$work/src$topics"
  qv_corpus "$src" "$topics"
  mb=$(cat "$src"/*.txt | wc -c | awk '{ printf "%.1f", $1 / 1048576 }')
  problems=$(cd "$work" && "$build/qvcheck" --sources "src$topics/*.txt" | wc -l || true)
  read -r c _ < <(timed sh -c "cat '$src'/*.txt >/dev/null")
  read -r k kp < <(cd "$work" && timed "$build/qvcheck" --sources "src$topics/*.txt")
  read -r cp _ < <(timed sh -c "cat '$src'/*.txt | wc -c")
  read -r kq _ < <(cd "$work" && timed sh -c "'$build/qvcheck' --sources 'src$topics/*.txt' | wc -c")
  awk -v t="$topics" -v mb="$mb" -v c="$c" -v k="$k" -v cp="$cp" -v kq="$kq" -v p="$problems" -v kp="$kp" 'BEGIN {
    c = c > 0 ? c : 0.000001; cp = cp > 0 ? cp : 0.000001
    printf "%-8d %6s %8.2f %9.2f %6.2f %13.2f %14.2f %10.2f %8d %8d\n", t, mb, c * 1000, k * 1000, k / c,
      cp * 1000, kq * 1000, kq / cp, p, kp }'
done
