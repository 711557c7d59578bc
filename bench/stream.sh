#!/usr/bin/env bash
# Benchmark of the readers that look at every topic, as whole processes,
# over help databases of 200,000 and 1,000,000 topics (the compile
# benchmark's corpus, bench/common.sh, one volume of 1,000 topics per qvvol
# run, and a Contents volume whose topic names the first 100 topics, so
# that --orphans has a start): qvcheck INDEX, qvcheck --orphans INDEX,
# qvview --print --search zebra INDEX (a word no topic holds: every line is
# read) and qvview --list INDEX.  Each reader runs from two build
# directories side by side (say main's and a branch's); for each it prints
# the median wall seconds and the largest peak resident kilobytes over the
# runs, and the ratio of the times.  The target: each peak under 16 MB at
# every size, and less than 2 MB more at 1,000,000 topics than at 200,000.
#
#   bench/stream.sh [before-build-dir] [after-build-dir] [runs] [topics ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=$(cd "${1:-$root/build/main}" && pwd)
after=$(cd "${2:-$root/build/normal}" && pwd)
runs=${3:-3}
shift 3 || shift $#
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(200000 1000000)
for dir in "$before" "$after"; do
  for prog in qvvol qvview qvcheck; do
    [ -x "$dir/$prog" ] || { echo "no $prog in $dir" >&2; exit 1; }
  done
done
work=$(mktemp -d /tmp/qvstreamXXXXXX)
trap 'rm -rf "$work"' EXIT
export QV_SCREEN=headless
unset QV_DRIVES QV_KEYS QV_KEYFILE
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"

printf '%-8s %-18s %10s %10s %8s %10s %10s\n' topics reader before_s after_s ratio \
  before_kb after_kb
for topics in "${sizes[@]}"; do
  dir="$work/db$topics"
  mkdir -p "$dir"
  qv_database "$after/qvvol" "$dir" "$topics"
  { echo "+++ Contents"
    awk '/^\+\+\+ / && n++ < 100 { print "%T" substr($0, 5) "%T" }' "$dir"/src/v000_a.txt
    echo "---"; } >"$dir/toc.txt"
  (cd "$dir" && "$after/qvvol" help "toc=toc.qvd" toc.txt /B >/dev/null 2>&1)
  for reader in check orphans search list; do
    case $reader in
      check) args=(qvcheck "$dir/help") ;;
      orphans) args=(qvcheck --orphans "$dir/help") ;;
      search) args=(qvview --print --search zebra "$dir/help") ;;
      list) args=(qvview --list "$dir/help") ;;
    esac
    read -r bs bk < <(timed "$before/${args[0]}" "${args[@]:1}")
    read -r as ak < <(timed "$after/${args[0]}" "${args[@]:1}")
    printf '%-8s %-18s %10.2f %10.2f %8.2f %10d %10d\n' "$topics" "$reader" "$bs" "$as" \
      "$(awk -v a="$as" -v b="$bs" 'BEGIN { print (b > 0 ? a / b : 0) }')" "$bk" "$ak"
  done
  rm -rf "$dir"
done
