#!/usr/bin/env bash
# Compiles the example editor help (examples/xe) into the help database XE
# and writes the editor's manual from it with qvman.
#
#   examples/build-xe.sh <qvvol-binary> <output-dir>
#
# The database is XE.QVX and XE.QVV in the output directory, with the
# volumes XE (XE.QVD: one topic for each editor function of the manual)
# and GUIDE (XEGUIDE.QVD: the introductions of the chapters) and the
# Contents volume.  XE.QVD is also the help file qvman looks for by
# default.  The manual format file XE.MAN is copied beside them, and when
# qvman is built next to qvvol the manual XE.DOC is written from it.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <qvvol-binary> <output-dir>" >&2
  exit 1
fi
qvvol=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
qvman=$(dirname "$qvvol")/qvman
src=$(cd "$(dirname "$0")/xe" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

export QV_SCREEN=headless
cd "$out"
rm -f XE.QVX XE.QVV XE.QVD XEGUIDE.QVD CTS*.QVD XE.DOC
"$qvvol" XE XE=XE.QVD "$src/functions.txt" /B 2>&1
echo
"$qvvol" XE GUIDE=XEGUIDE.QVD "$src/guide.txt" /B 2>&1
echo
cp "$src/XE.MAN" XE.MAN

if [ -x "$qvman" ]; then
  "$qvman" XE.MAN >XE.DOC
  echo "Manual $out/XE.DOC ($(wc -l <XE.DOC) lines), from XE.MAN:"
  head -n 24 XE.DOC
fi
