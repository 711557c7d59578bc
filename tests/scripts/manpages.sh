#!/usr/bin/env bash
# The manual pages under man/: groff reports no warning on any of them,
# man renders each, the options of a program's page (its OPTIONS section)
# are the options its usage text shows, and the functions the library's page
# names are declared in the library's headers.
#
#   tests/scripts/manpages.sh <source-dir> <build-dir> <program>...
#
# Each program named has its page man/<program>.1; one still without a page
# (a program just added) is named on standard output, not failed.
set -euo pipefail
src=$1
build=$2
shift 2
programs=("$@")
status=0
fail() {
  echo "$*" >&2
  status=1
}

for page in "$src"/man/*.[1-9]; do
  warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed on $page"
  [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
  [ -n "$(MANWIDTH=80 man -l "$page" 2>/dev/null)" ] || fail "man does not render $page"
done

# Options named in text: --word, -x and the directives /X, standing alone.
options() {
  grep -oE '(^|[^A-Za-z0-9/<-])(--[a-z][a-z-]*|-[a-zA-Z]|/[A-Z])([^A-Za-z0-9_-]|$)' |
    sed -E 's/^[^-/]*//; s/[^A-Za-z0-9-]*$//; s/^([^-]*)(-.*)$/\2/' | sort -u
}
# The OPTIONS section of a page as plain text, unhyphenated on long lines.
page_options() {
  groff -man -Tascii -P-cbou -rLL=200n -rHY=0 "$1" 2>/dev/null |
    awk '/^OPTIONS/ { on = 1; next } /^[A-Z]/ { on = 0 } on' | options
}

# Options a program takes though its usage text does not list them.
declare -A unlisted=([qvvol]="--help -h --version")

for prog in "${programs[@]}"; do
  page=$src/man/$prog.1
  [ -f "$page" ] || { echo "$prog has no manual page yet (man/$prog.1)"; continue; }
  usage=$("$build/$prog" --help 2>/dev/null)
  [ -n "$usage" ] || fail "$prog shows no usage text"
  want=$( (options <<<"$usage"; tr ' ' '\n' <<<"${unlisted[$prog]:-}") | grep -v '^$' | sort -u || true)
  have=$(page_options "$page" || true)
  if [ "$want" != "$have" ]; then
    fail "options of $prog differ between its usage (<) and its manual page (>):
$(diff <(echo "$want") <(echo "$have") || true)"
  fi
done

for fn in QvStart QvEnd QvInstallHooks zk_help HelpFileOpen; do
  grep -q "$fn" "$src/man/quorvane.3" || fail "quorvane.3 does not describe $fn"
  grep -qE "[ *]$fn\(" "$src"/lib/viewer/*.h || fail "quorvane.3 names $fn, which no header declares"
done
[ $status -eq 0 ] && echo "every manual page is clean and matches its program"
exit $status
