#!/usr/bin/env bash
# An 80x24 terminal shows the 25-row page through a window that holds the
# cursor's row; a terminal that shrinks moves the window with the cursor; a
# terminal smaller than 80x24 is refused at the start.
set -euo pipefail
. "$(dirname "$0")/test_setup.sh" "$@"

# The demo disk with partition 0's OEM name changed: nothing is proposed,
# and picking partition 1 draws the warning, the longest page of questions.
"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null
printf 'MSWIN4.0' | dd of="$work/demo.img" bs=1 seek=$((63 * 512 + 3)) conv=notrunc status=none

page=$(banner; cat <<'EOF_PAGE'

   Partition table of hard disk [ 0 ]  (use -HD:n to select other)
   ┌───────────┬──────┬────────┬──────┬──────┬────────┬──────────┐
   │ Partition │ Boot │ System │ Head │ Cyl. │ Sector │  OEM-Id  │
   ├───────────┼──────┼────────┼──────┼──────┼────────┼──────────┤
   │     0     │ YES  │ BIGDOS │    1 │    0 │    1   │ MSWIN4.0 │
   │     1     │ NO   │ BIGDOS │    0 │   80 │    1   │ MSDOS5.0 │
   │     2     │ NO   │ -NONE- │    0 │    0 │    0   │          │
   │     3     │ NO   │ -NONE- │    0 │    0 │    0   │          │
   └───────────┴──────┴────────┴──────┴──────┴────────┴──────────┘

  CAUTION:  Unable to auto-identify the correct partition !

 Please choose partition to install the new boot sector (0..3) -> 1

  WARNING:  Could not identify the partition you selected as a valid
            install partition of Windows 95 OEM Release 2 !

  You have chosen: PARTITION  1  of HARD DISK  0

  Do you want to proceed (y/N)  Data may be lost !   ->
EOF_PAGE
)
rows() { sed -n "$(($1 + 1)),$(($2 + 1))p" <<<"$page"; }   # page rows FIRST..LAST, from 0
[ "$(wc -l <<<"$page")" -eq 24 ] || fail "the expected page is not 24 rows"

tmux_start 80x24 "TESSARK_TERMINAL_COUNTS=counts '$build/tessark' --disk demo.img"
wait_asleep 0 "instruction page"
screen_holds 'If all this is true you may now press <C> to continue, any other key to exit.' ||
  fail "no instruction page at 80x24: $(tmux_screen)"
tmux_keys c
wait_asleep 1 "partition prompt"
tmux_keys 1
wait_asleep 2 "proceed question"

# The question is on the page's 24th row: the window shows rows 0 to 23.
same_screen "80x24, proceed question after the warning" "$(rows 0 23)"
[ "$(tmux_cursor)" = 56,23 ] || fail "80x24: the cursor is at $(tmux_cursor), not after '->' on the last row"

# Shrunk to 20 rows, the window follows the cursor: page rows 4 to 23.
tmux_resize 80x20
wait_asleep 3 "redrawn at 80x20"
same_screen "80x20, the window of rows 4 to 23" "$(rows 4 23)"
[ "$(tmux_cursor)" = 56,19 ] || fail "80x20: the cursor is at $(tmux_cursor), not on the last row"

# Back at 25 rows the whole page shows again, from its first row.
tmux_resize 80x25
wait_asleep 4 "redrawn at 80x25"
same_screen "80x25, the whole page (row 24 is blank)" "$(rows 0 23)"
[ "$(tmux_cursor)" = 56,23 ] || fail "80x25: the cursor is at $(tmux_cursor)"
tmux_keys n
wait_exit 0
tmux_cmd kill-server

# Smaller than 80x24 is refused before anything is shown or read.
for size in 80x23 79x24; do
  tmux_start "$size" "'$build/tessark' --disk demo.img"
  poll_until "$size is refused" screen_holds "tessark: the terminal is $size; TESSARK needs at least 80x24"
  wait_exit 1
  tmux_cmd kill-server
done
echo "terminal window: 80x24 shows the cursor's rows, smaller terminals are refused"
