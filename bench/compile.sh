#!/usr/bin/env bash
# Benchmark of the volume compiler as a whole process: qvvol /B over a
# generated corpus of 10,000 and 50,000 topics (about 12 lines of 60
# characters and 2 reference phrases each), side by side with writing the
# same bytes durably (dd bs=1M conv=fdatasync of the sources into one file:
# the floor for a run that leaves its output on disk).  Reports topics per
# second, source MB per second, the ratio to the floor, system calls per
# topic (strace -c -f) and peak memory.
#
# A second table shows what that ratio holds beside the compile itself:
# every qvvol run is a process of its own that ends with several durable
# writes (the volume, the volume table more than once, the Contents volume
# and the index each fdatasync'd at close), against one process and one
# fdatasync for dd.  It gives the runs, the fdatasync calls and the wall
# time spent in them (strace -T, only fdatasync traced), the time of as
# many bare qvvol processes (start and exit, usage text only), and a floor
# built like the runs: one dd with conv=fdatasync per volume (same bytes,
# as many processes, one sync each), with the ratio to it.
#
# A data pointer addresses the first 1,048,576 bytes of a volume, so such a
# corpus (7 MB and 36 MB of source) cannot go into one volume: the sources
# come in files of 500 topics (about 370 kB; 20 files for 10,000 topics),
# two files to a volume, and one qvvol run builds each volume into the
# same help database.  The figures are those of all runs together.
#
#   bench/compile.sh [qvvol-binary] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qvvol=${1:-$root/build/normal/qvvol}
runs=${2:-3}
qvvol=$(cd "$(dirname "$qvvol")" && pwd)/$(basename "$qvvol")
[ -x "$qvvol" ] || { echo "no qvvol at $qvvol" >&2; exit 1; }
work=$(mktemp -d /tmp/qvbenchXXXXXX)
trap 'rm -rf "$work"' EXIT
export QV_SCREEN=headless
unset QV_DRIVES
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"

# Writes <topics> topics into files of 500 topics under <dir>, two files to
# a volume (bench/common.sh), and the command lists below.
generate() {
  local dir=$1 topics=$2
  qv_corpus "$dir" "$topics"
  # The runs that build the database, one volume each.
  for a in "$dir"/v*_a.txt; do
    v=$(basename "$a" _a.txt)
    echo "\"$qvvol\" help \"$v=$v.qvd\" \"$dir/${v}_?.txt\" /B >/dev/null 2>&1 || exit 1"
  done > "$dir.runs"
  # As many bare qvvol processes (usage text only), and the floor built
  # like the runs: the same bytes, one dd with fdatasync per volume.
  for a in "$dir"/v*_a.txt; do
    echo "\"$qvvol\" >/dev/null 2>&1"
  done > "$dir.starts"
  for a in "$dir"/v*_a.txt; do
    v=$(basename "$a" _a.txt)
    echo "cat \"$a\" \"${a%_a.txt}_b.txt\" | dd of=\"$work/floors/$v.out\" bs=1M conv=fdatasync status=none"
  done > "$dir.floors"
}
# The costs that come with the runs rather than with the text: the
# fdatasync calls and their wall time, as many bare qvvol processes, and
# the per-volume dd floor.  One line for the second table.
fixed_costs() {
  local src=$1 topics=$2 q=$3 volumes syncs=na sync_s=na start=() floor=() i s st fl
  volumes=$(wc -l <"$src.runs")
  if command -v strace >/dev/null; then
    rm -rf "$work/db" && mkdir -p "$work/db"
    (cd "$work/db" && strace -f --seccomp-bpf -e trace=fdatasync -T -o "$work/sync.out" \
      sh "$src.runs" >/dev/null 2>&1) || true
    # A call that another process's line split in two is counted once (at
    # its start) and timed at its end.
    read -r syncs sync_s < <(awk '/fdatasync\(/ { n++ }
      /fdatasync/ && match($0, /<[0-9.]+>$/) { s += substr($0, RSTART + 1, RLENGTH - 2) }
      END { printf "%d %.3f", n, s }' "$work/sync.out")
  fi
  for ((i = 0; i < runs; i++)); do
    read -r s _ < <(measure sh "$src.starts")
    start+=("$s")
    rm -rf "$work/floors" && mkdir -p "$work/floors"
    read -r s _ < <(measure sh "$src.floors")
    floor+=("$s")
  done
  st=$(printf '%s\n' "${start[@]}" | median)
  fl=$(printf '%s\n' "${floor[@]}" | median)
  awk -v t="$topics" -v r="$volumes" -v n="$syncs" -v ns="$sync_s" -v st="$st" -v fl="$fl" -v q="$q" 'BEGIN {
    printf "%-8d %5d %7s %8s %9.3f %12.3f %10.2f\n", t, r, n, ns, st, fl, q / (fl > 0 ? fl : 0.001) }'
}

printf '%-8s %8s %9s %10s %8s %9s %7s %11s %8s\n' topics MB qvvol_s topics/s MB/s floor_s ratio calls/topic peak_kB
declare -A secs
breakdown=()
for topics in 10000 50000; do
  src="$work/src$topics"
  generate "$src" "$topics"
  bytes=$(cat "$src"/*.txt | wc -c)
  files=$(ls "$src" | wc -l)
  mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
  qv=() floor=() peak=0
  for ((i = 0; i < runs; i++)); do
    db="$work/db"
    rm -rf "$db" && mkdir -p "$db"
    read -r s kb < <(cd "$db" && measure sh "$src.runs")
    qv+=("$s")
    [ "$kb" -gt "$peak" ] && peak=$kb
    rm -f "$work/floor.out"
    read -r s _ < <(measure sh -c "cat '$src'/*.txt | dd of='$work/floor.out' bs=1M conv=fdatasync status=none")
    floor+=("$s")
  done
  q=$(printf '%s\n' "${qv[@]}" | median)
  f=$(printf '%s\n' "${floor[@]}" | median)
  secs[$topics]=$q
  calls=na
  if command -v strace >/dev/null; then
    rm -rf "$db" && mkdir -p "$db"
    (cd "$db" && strace -c -f -o "$work/strace.out" sh "$src.runs" >/dev/null 2>&1) || true
    total=$(awk '$NF == "total" { print $4 }' "$work/strace.out")
    calls=$(awk -v c="$total" -v t="$topics" 'BEGIN { printf "%.2f", c / t }')
  fi
  awk -v t="$topics" -v mb="$mb" -v q="$q" -v f="$f" -v c="$calls" -v p="$peak" 'BEGIN {
    qs = q > 0 ? q : 0.001; fs = f > 0 ? f : 0.001
    printf "%-8d %8s %9.3f %10.0f %8.1f %9.3f %7.2f %11s %8d\n", t, mb, q, t / qs, mb / qs, f, q / fs, c, p }'
  breakdown+=("$(fixed_costs "$src" "$topics" "$q")")
done
printf '\n%-8s %5s %7s %8s %9s %12s %10s\n' topics runs fsyncs fsync_s starts_s floor_runs_s ratio_runs
printf '%s\n' "${breakdown[@]}"
awk -v a="${secs[10000]}" -v b="${secs[50000]}" 'BEGIN {
  printf "50,000 topics take %.2f times the 10,000-topic time\n", b / (a > 0 ? a : 0.001) }'
