#!/usr/bin/env bash
# --yes in a terminal: standard input and output are the terminal, and
# still no key is read and nothing is drawn there (no wait is ever counted);
# the run goes to its end untouched and leaves its transcript. A second
# install, whose backup would replace the first one's, stops at
# "Overwrite ?" with the reason on the terminal.
set -euo pipefail
. "$(dirname "$0")/test_setup.sh" "$@"
"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null
cp "$work/demo.img" "$work/second.img"
cp "$work/demo.img" "$work/second.before"

tmux_start 80x25 "TESSARK_TERMINAL_COUNTS=counts '$build/tessark' --yes --disk demo.img"
wait_exit 0
screen_holds ' New boot sector successfully installed ! All done.' || fail "not installed: $(tmux_screen)"
[ ! -e "$work/counts" ] || fail "the terminal was taken over: $(cat "$work/counts")"
[ -f "$work/BOOTSEC.ORI" ] || fail "no backup"
first=$(cksum <"$work/BOOTSEC.ORI")

tmux_start 80x25 "'$build/tessark' --yes --disk second.img"
wait_exit 1
screen_holds 'tessark: --yes does not answer "Overwrite ?": BOOTSEC.ORI already exists; give' ||
  fail "no reason given: $(tmux_screen)"
[ "$(cksum <"$work/BOOTSEC.ORI")" = "$first" ] || fail "the first disk's backup changed"
cmp -s "$work/second.img" "$work/second.before" || fail "the second disk was written"
echo "yes: no key read and nothing drawn in a terminal"
