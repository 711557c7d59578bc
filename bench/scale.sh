#!/usr/bin/env bash
# Benchmark of a run's cost as the database grows: a database of <topics>
# topics is built one volume of 1,000 topics per qvvol /B run (the sources
# of bench/common.sh), and each run is timed on its own, paired with its
# floor.  For each size it prints the whole build against its floor (the
# same bytes written with one dd conv=fdatasync per volume), the time of
# the 10th, 100th, 200th and
# 1,000th run (those the size has) and the largest peak memory of a run,
# then the system calls of one more /B (a volume of 1,000 topics added onto
# the full database, then put back): all, fdatasync and newfstatat.
#
# The sources of the extra volume are those of the first with "extra" before
# every symbol.
#
#   bench/scale.sh [qvvol-binary] [topics ...]   (default 10000 50000 200000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qvvol=${1:-$root/build/normal/qvvol}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 50000 200000)
qvvol=$(cd "$(dirname "$qvvol")" && pwd)/$(basename "$qvvol")
[ -x "$qvvol" ] || { echo "no qvvol at $qvvol" >&2; exit 1; }
work=$(mktemp -d /tmp/qvscaleXXXXXX)
trap 'rm -rf "$work"' EXIT
export QV_SCREEN=headless
unset QV_DRIVES
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"

printf '%-8s %8s %8s %6s %8s %8s %8s %8s %8s %7s %7s %7s\n' topics build_s floor_s ratio \
  run10_ms run100 run200 run1000 peak_kb calls fsyncs stats
for topics in "${sizes[@]}"; do
  src="$work/src$topics" db="$work/db$topics"
  qv_corpus "$src" "$topics"
  mkdir -p "$db" "$work/floor"
  declare -A at=()
  total=0 peak=0 k=0 floor=0
  # Each run is paired with its floor, timed right after it, so that both
  # meet the same load of the machine.
  for a in "$src"/v*_a.txt; do
    v=$(basename "$a" _a.txt)
    k=$((k + 1))
    read -r s kb < <(cd "$db" && measure "$qvvol" help "$v=$v.qvd" "$src/${v}_?.txt" /B)
    total=$(awk -v t="$total" -v s="$s" 'BEGIN { printf "%.4f", t + s }')
    [ "$kb" -gt "$peak" ] && peak=$kb
    case $k in 10 | 100 | 200 | 1000) at[$k]=$(awk -v s="$s" 'BEGIN { printf "%.1f", s * 1000 }') ;; esac
    read -r s _ < <(measure sh -c "cat '$a' '${a%_a.txt}_b.txt' | dd of='$work/floor/out' bs=1M conv=fdatasync status=none")
    floor=$(awk -v t="$floor" -v s="$s" 'BEGIN { printf "%.4f", t + s }')
  done
  calls=na fsyncs=na stats=na
  if command -v strace >/dev/null; then
    for f in a b; do sed 's/^+++ /+++ extra /' "$src/v000_$f.txt" >"$src/extra_$f.txt"; done
    cp -r "$db" "$work/keep"
    (cd "$db" && strace -c -f -o "$work/strace.out" "$qvvol" help "extra=extra.qvd" \
      "$src/extra_?.txt" /B >/dev/null 2>&1) || true
    rm -rf "$db" && mv "$work/keep" "$db"
    read -r calls fsyncs stats < <(awk '$NF == "total" { c = $4 } $NF == "fdatasync" { f = $4 }
      $NF == "newfstatat" { n = $4 } END { printf "%s %s %s\n", c, f + 0, n + 0 }' "$work/strace.out")
  fi
  printf '%-8s %8.2f %8.2f %6.2f %8s %8s %8s %8s %8s %7s %7s %7s\n' "$topics" "$total" "$floor" \
    "$(awk -v a="$total" -v b="$floor" 'BEGIN { print a / b }')" "${at[10]:--}" "${at[100]:--}" \
    "${at[200]:--}" "${at[1000]:--}" "$peak" "$calls" "$fsyncs" "$stats"
  rm -rf "$src" "$db"
  unset at
done
