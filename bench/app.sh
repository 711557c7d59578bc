#!/usr/bin/env bash
# The example application's cost against the floor of a terminal program:
# binary size (file and text+data+bss) and the wall time of a whole run of
# each, start to first frame and out again: the application draws its
# screen, reads the Esc it is given first (QV_KEYS) and ends, putting the
# terminal back; the floor (bench/rawline.c) opens the terminal in raw
# mode, draws one line and ends.  Both need a terminal: run this in one
# (for instance a tmux pane).
#
#   bench/app.sh [example-app-dir] [runs]
#
# The application is the one the test command builds against the installed
# package (build/normal/example-app).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-$root/build/normal/example-app}
runs=${2:-21}
app=$(cd "$app" && pwd)
[ -x "$app/contacts" ] || { echo "no contacts in $app" >&2; exit 1; }
{ : </dev/tty; } 2>/dev/null || { echo "bench/app.sh needs a terminal" >&2; exit 1; }
work=$(mktemp -d /tmp/qvappbenchXXXXXX)
trap 'rm -rf "$work"' EXIT
unset QV_SCREEN QV_DRIVES QV_KEYFILE
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
cc -O2 -o "$work/rawline" "$root/bench/rawline.c"
strip -o "$work/contacts.stripped" "$app/contacts"

size_row() {
  local name=$1 file=$2
  printf '%-22s %10s %10s\n' "$name" "$(stat -c %s "$file")" \
    "$(size "$file" | awk 'NR == 2 { print $4 }')"
}
printf '%-22s %10s %10s\n' binary file_bytes mem_bytes
size_row contacts "$app/contacts"
size_row "contacts (stripped)" "$work/contacts.stripped"
size_row rawline "$work/rawline"

cd "$app"
read -r app_s app_kb < <(QV_KEYS=Esc timed ./contacts)
read -r raw_s raw_kb < <(timed "$work/rawline")
echo
printf '%-10s %9s %9s\n' program wall_ms peak_kB
printf '%-10s %9.2f %9s\n' contacts "$(awk -v s="$app_s" 'BEGIN { print s * 1000 }')" "$app_kb"
printf '%-10s %9.2f %9s\n' rawline "$(awk -v s="$raw_s" 'BEGIN { print s * 1000 }')" "$raw_kb"
