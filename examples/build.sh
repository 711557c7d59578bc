#!/usr/bin/env bash
# Compiles the example help (the help for Quorvane itself) into a help
# database and shows what was made.
#
#   examples/build.sh <qvvol-binary> <output-dir>
#
# The database is QUORVANE.QVX (index) and QUORVANE.QVV (volume table) in
# the output directory, with three volumes: guide (writing help text and its
# codes, compiled with the delimiters "@@topic" and "@@end"), programs
# (the programs and the database, with the default delimiters) and the
# Contents volume (CTS00000.QVD) that every run rebuilds from the Contents
# topics of the others.  An earlier database of that name in the
# directory is replaced.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <qvvol-binary> <output-dir>" >&2
  exit 1
fi
qvvol=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

# Without a terminal of its own the program never waits for a key: its
# messages and status lines go to standard error.
export QV_SCREEN=headless
cd "$out"
rm -f QUORVANE.QVX QUORVANE.QVV GUIDE.QVD PROGRAMS.QVD CTS*.QVD

"$qvvol" quorvane guide=GUIDE.QVD "$src/guide/*.txt" "@@topic" "@@end" /B 2>&1
echo
"$qvvol" quorvane programs=PROGRAMS.QVD "$src/programs/*.txt" /B 2>&1
echo

echo "Help database in $out:"
ls -l -- *.QV?
echo
echo "Volume table QUORVANE.QVV (line k describes volume k):"
k=0
while IFS= read -r line || [ -n "$line" ]; do
  printf '  %d  %s\n' "$k" "${line%$'\r'}"
  k=$((k + 1))
done < QUORVANE.QVV

# The example editor help and the manual written from it (examples/xe).
echo
"$src/build-xe.sh" "$qvvol" "$out/xe"
