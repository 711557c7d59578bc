#!/usr/bin/env bash
# Benchmark of qvhtml as a whole process: the export of help databases of
# 1,000, 10,000 and 50,000 topics (the compile benchmark's corpus,
# bench/common.sh, built with qvvol one volume of 1,000 topics at a time)
# into a new directory, side by side with cp -r of the site it makes (the
# same files and bytes) and with cp -r followed by a sync of the file
# system (the export makes its pages durable with one sync at its end);
# then a rerun over the site it made, which changes nothing.  Reports for
# each size the files and kilobytes of the site, the median wall
# milliseconds over the runs, the ratios to cp -r, the milliseconds per
# 1,000 topics (flat when the time is linear in the size) and the peak
# memory of the export.  The target: within 3 times cp -r, memory flat.
#
#   bench/qvhtml.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/normal}
runs=${2:-5}
build=$(cd "$build" && pwd)
for prog in qvvol qvhtml; do
  [ -x "$build/$prog" ] || { echo "no $prog in $build" >&2; exit 1; }
done
work=$(mktemp -d /tmp/qvhtmlbenchXXXXXX)
trap 'rm -rf "$work"' EXIT
export QV_SCREEN=headless
unset QV_DRIVES QV_KEYS QV_KEYFILE
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"

# The median seconds of $runs runs of a command that writes into $dst,
# removed (untimed) before each run, and the largest peak kilobytes.
fresh() {
  local times=() peak=0 secs kb i
  for ((i = 0; i < runs; i++)); do
    rm -rf "$dst"
    sync
    read -r secs kb < <(measure "$@")
    times+=("$secs")
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $peak"
}

printf '%-7s %7s %8s %8s %9s %9s %6s %6s %9s %11s %8s\n' topics files site_kB cp_ms cp+sync_ms \
  qvhtml_ms ratio r_sync rerun_ms qvhtml_ms/1k peak_kB
for topics in 1000 10000 50000; do
  dir="$work/db$topics"
  mkdir -p "$dir"
  qv_database "$build/qvvol" "$dir" "$topics"
  site="$dir/site"
  "$build/qvhtml" --quiet "$dir/help" "$site" >/dev/null || true
  files=$(find "$site" -type f | wc -l)
  kb=$(du -sk --apparent-size "$site" | cut -f1)
  dst="$dir/copy"
  read -r c _ < <(fresh cp -r "$site" "$dst")
  read -r cs _ < <(fresh sh -c "cp -r '$site' '$dst' && sync -f '$dir'")
  dst="$dir/out"
  read -r h hp < <(fresh "$build/qvhtml" --quiet "$dir/help" "$dst")
  read -r r _ < <(timed "$build/qvhtml" --quiet "$dir/help" "$dst")
  rm -rf "$dst" "$dir/copy"
  awk -v t="$topics" -v f="$files" -v kb="$kb" -v c="$c" -v cs="$cs" -v h="$h" -v r="$r" -v hp="$hp" 'BEGIN {
    printf "%-7d %7d %8d %8.1f %9.1f %9.1f %6.2f %6.2f %9.1f %11.1f %8d\n", t, f, kb, c * 1000,
      cs * 1000, h * 1000, h / c, h / cs, r * 1000, h * 1e6 / t, hp }'
  rm -rf "$dir"
done
