#!/usr/bin/env bash
# A question that waits costs nothing: no redraw and no wake-up while
# nothing happens; a key that changes nothing wakes the program without a
# redraw; a new size is one redraw; Ctrl-C still ends the run at once.
# Counted through TESSARK_TERMINAL_COUNTS, not timed.
set -euo pipefail
. "$(dirname "$0")/test_setup.sh" "$@"
"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null

counted() { wc -l <"$work/counts"; }
# since N: the count lines after the first N, joined by blanks.
since() { tail -n +"$(($1 + 1))" "$work/counts" | paste -sd' '; }

tmux_start 80x25 "TESSARK_TERMINAL_COUNTS=counts '$build/tessark' --disk demo.img"
wait_asleep 0 "instruction page"
[ "$(since 0)" = "redraw sleep" ] || fail "the first page took: $(since 0)"

# Idle at the instruction page, the counts have not grown (that it sleeps
# without a timeout: blocked_call_test.sh).
[ "$(counted)" -eq 2 ] || fail "idle at a question: $(since 2)"

tmux_keys c
wait_asleep 1 "partition prompt"
[ "$(since 2)" = "wakeup redraw sleep" ] || fail "the key C took: $(since 2)"
before=$(counted)

# 7 is no partition: the prompt ignores it, so nothing is drawn.
tmux_keys 7
wait_asleep 2 "the ignored key"
[ "$(since "$before")" = "wakeup sleep" ] || fail "an ignored key took: $(since "$before")"
before=$(counted)

tmux_resize 80x24
wait_asleep 3 "the new size"
[ "$(since "$before")" = "wakeup redraw sleep" ] || fail "a new size took: $(since "$before")"
screen_holds ' Please choose partition to install the new boot sector (0..3) -> 0' ||
  fail "the prompt after the new size: $(tmux_screen)"

# Ctrl-C while the proceed question sleeps answers it and ends the run with
# "^C" and exit status 255.
tmux_keys Enter
wait_asleep 4 "proceed question"
tmux_keys C-c
wait_exit 255
screen_holds '  Do you want to proceed (y/N)   -> No^C' || fail "no ^C after the answer: $(tmux_screen)"
echo "idle: no redraw and no wake-up while a question waits"
