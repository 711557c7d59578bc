#!/usr/bin/env bash
# Benchmark of the documentation generator as a whole process: qvman over a
# generated manual format file of 1,000 and 10,000 entries and a help
# database holding a topic for each, side by side with cat of a file of
# the same size as the manual (the floor for a program that writes that
# many bytes).  Reports, for each size, the manual's size, the median wall
# time and the largest peak memory of qvman and of cat over the runs, and
# how both grow from the smaller size to the larger.
#
# Entries: every fifth one names an editor function (they cycle through
# the named functions, so most are looked up many times), the others a
# topic of their own; a text line starts every fiftieth.  Topics: four
# lines of about 60 characters with attribute codes, a tab and a reference
# phrase.  A data pointer addresses the first 1,048,576 bytes of a volume,
# so the topics are compiled into volumes of 2,500 topics each.
#
#   bench/qvman.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/normal}
runs=${2:-5}
build=$(cd "$build" && pwd)
for prog in qvvol qvman; do
  [ -x "$build/$prog" ] || { echo "no $prog in $build" >&2; exit 1; }
done
work=$(mktemp -d /tmp/qvmanbenchXXXXXX)
trap '[ -n "${QV_KEEP:-}" ] || rm -rf "$work"' EXIT
export QV_SCREEN=headless
unset QV_DRIVES QV_KEYS QV_KEYFILE XEHLP XEDIR XEKEY
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"

# The editor's function names, from the function table's source.
sed -n '/zk_function_names\[ZK_NUMBER_FUNCTIONS\] = {/,/^};/p' "$root/lib/keys/zkkb.cpp" |
  grep -o '"[^"]*"' | tr -d '"' | grep -v '^$' >"$work/names" || true
[ -s "$work/names" ] || { echo "no function names found" >&2; exit 1; }

# Writes the database XE (volumes V0.QVD, V1.QVD, ...) and XE.MAN for
# <entries> entries into <dir>.
generate() {
  local dir=$1 entries=$2
  mkdir -p "$dir"
  awk -v n="$entries" -v dir="$dir" -v names="$work/names" 'BEGIN {
    while ((getline name < names) > 0)
      fn[nf++] = name
    for (t = 0; t < nf; t++)
      topic(dir "/F.TXT", fn[t])
    for (i = 0; i < n; i++) {
      if (i % 50 == 0)
        print ".Chapter " (i / 50 + 1) > (dir "/XE.MAN")
      if (i % 5 == 0) {
        print fn[int(i / 5) % nf] > (dir "/XE.MAN")
      } else {
        sym = sprintf("topic %05d", i)
        print sym > (dir "/XE.MAN")
        topic(sprintf("%s/V%d.TXT", dir, int(i / 2500)), sym)
      }
    }
  }
  function topic(file, sym) {
    print "+++" sym > file
    print "The %Btopic%B " sym " tells what the entry does, in a line of text." > file
    print "Key\tAction\t%A1Ecolour%V and more words to fill the line up to sixty." > file
    print "See %T" sym "=the same topic%T again, or the %TContents%T of the help." > file
    print "A last line of plain text without any codes, as most lines are." > file
    print "---" > file
  }'
  (
    cd "$dir"
    "$build/qvvol" XE XE=XE.QVD F.TXT /B >/dev/null 2>&1
    for src in V*.TXT; do
      "$build/qvvol" XE "${src%.TXT}=${src%.TXT}.QVD" "$src" /B >/dev/null 2>&1
    done
  )
}

# Median wall milliseconds and largest peak kB of <runs> runs of a
# command run in <dir>: "ms kb".
measure_in() {
  local dir=$1 secs kb
  shift
  read -r secs kb < <(cd "$dir" && timed "$@")
  awk -v s="$secs" -v kb="$kb" 'BEGIN { printf "%.1f %d\n", s * 1000, kb }'
}

printf '%-8s %12s %12s %10s %12s %10s\n' entries "manual bytes" "qvman ms" "qvman kB" "cat ms" "cat kB"
declare -A qt qm ct cm
for n in 1000 10000; do
  d=$work/n$n
  generate "$d" "$n"
  (cd "$d" && "$build/qvman" XE.MAN >MANUAL.TXT)
  size=$(stat -c %s "$d/MANUAL.TXT")
  read -r qt[$n] qm[$n] < <(measure_in "$d" "$build/qvman" XE.MAN)
  read -r ct[$n] cm[$n] < <(measure_in "$d" cat MANUAL.TXT)
  printf '%-8s %12s %12s %10s %12s %10s\n' "$n" "$size" "${qt[$n]}" "${qm[$n]}" "${ct[$n]}" "${cm[$n]}"
done
awk -v a="${qt[1000]}" -v b="${qt[10000]}" -v c="${qm[1000]}" -v d="${qm[10000]}" 'BEGIN {
  printf "growth 1,000 -> 10,000 entries: time x%.1f, peak memory x%.2f\n",
         (a > 0 ? b / a : 0), (c > 0 ? d / c : 0)
}'
