# What the whole-process benchmarks share (sourced): the compile
# benchmark's corpus (qv_corpus), the median of a column of numbers
# (median), one timed run of a command (measure, which keeps its notes in
# $work, the caller's scratch directory) and the median of $runs of them
# (timed).
#
#   qv_corpus <dir> <topics>
#
# Writes <topics> topics into files of 500 topics under <dir>, two files to
# a volume: vNNN_a.txt and vNNN_b.txt.  Each topic has 12 lines of 60
# characters, 2 of them with a reference phrase to another topic.  Symbols
# are words in no particular order, as real help has them: topic t is
# "<word> <word> t".  The corpus is flushed to the disk before it is used,
# so that no timed command waits behind the writeback of its sources.
qv_corpus() {
  local dir=$1 topics=$2
  mkdir -p "$dir"
  awk -v n="$topics" -v dir="$dir" 'BEGIN {
    srand(42)
    split("alpha beta gamma delta window cursor volume index topic table " \
          "screen key menu field form line page search macro journal", w, " ")
    for (t = 0; t < n; t++) {
      part = int(t / 500)
      f = sprintf("%s/v%03d_%s.txt", dir, int(part / 2), part % 2 ? "b" : "a")
      h = (t * 2654435761) % 4294967296
      sym = sprintf("%s %s %d", w[1 + h % 20], w[1 + int(h / 20) % 20], t)
      print "+++ " sym > f
      for (l = 0; l < 12; l++) {
        if (l == 3 || l == 8) {
          r = (t * 7 + l) % n
          line = sprintf("See %%T%s %s %d=the related topic%%T for more.", \
                         w[1 + r % 20], w[1 + int(r / 3) % 20], r)
        } else {
          line = ""
          while (length(line) < 54) line = line w[1 + int(rand() * 20)] " "
        }
        printf "%-60s\n", substr(line, 1, 60) > f
      }
      print "---" > f
    }
  }'
  sync
}

# The help database <dir>/help of the corpus of <topics> topics (sources
# in <dir>/src), compiled by <qvvol> one volume of 1,000 topics at a time.
#
#   qv_database <qvvol> <dir> <topics>
qv_database() {
  local qvvol=$1 dir=$2 topics=$3 a v
  qv_corpus "$dir/src" "$topics"
  for a in "$dir"/src/v*_a.txt; do
    v=$(basename "$a" _a.txt)
    (cd "$dir" && "$qvvol" help "$v=$v.qvd" "src/${v}_?.txt" /B >/dev/null 2>&1)
  done
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# Wall seconds and peak resident kilobytes (of the largest process) of one
# command: "secs kb".
measure() {
  local t0 t1
  t0=$EPOCHREALTIME
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' -o "$work/time.out" "$@" >/dev/null 2>&1 || true
  else
    "$@" >/dev/null 2>&1 || true
    echo 0 >"$work/time.out"
  fi
  t1=$EPOCHREALTIME
  echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }') $(tail -n 1 "$work/time.out")"
}

# The median wall seconds of $runs runs of a command, and the largest peak
# kilobytes among them: "secs kb".
timed() {
  local times=() peak=0 secs kb i
  for ((i = 0; i < runs; i++)); do
    read -r secs kb < <(measure "$@")
    times+=("$secs")
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $peak"
}
