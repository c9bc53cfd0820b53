#!/usr/bin/env bash
# In a locale without UTF-8 the lines and boxes come from the terminal's
# alternate character set and the rest as plain ASCII; the page left behind
# at the end and the transcript are ASCII. In a UTF-8 locale all of it is
# UTF-8.
set -euo pipefail
. "$(dirname "$0")/test_setup.sh" "$@"
"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/pristine.img" >/dev/null

table=$(banner; cat <<'EOF_PAGE'

   Partition table of hard disk [ 0 ]  (use -HD:n to select other)
   ┌───────────┬──────┬────────┬──────┬──────┬────────┬──────────┐
   │ Partition │ Boot │ System │ Head │ Cyl. │ Sector │  OEM-Id  │
   ├───────────┼──────┼────────┼──────┼──────┼────────┼──────────┤
   │     0     │ YES  │ BIGDOS │    1 │    0 │    1   │ MSWIN4.1 │  <- use
   │     1     │ NO   │ BIGDOS │    0 │   80 │    1   │ MSDOS5.0 │
   │     2     │ NO   │ -NONE- │    0 │    0 │    0   │          │
   │     3     │ NO   │ -NONE- │    0 │    0 │    0   │          │
   └───────────┴──────┴────────┴──────┴──────┴────────┴──────────┘

EOF_PAGE
)
prompt=' Please choose partition to install the new boot sector (0..3) -> '
ended="$table

${prompt}ESC

No changes were made. Aborted."
ascii() { sed 's/[┌┐└┘├┤┬┴┼]/+/g; s/─/-/g; s/│/|/g; s/■/#/g'; }

# Each locale: how the environment sets it, and whether it is UTF-8.
while read -r name setting utf8; do
  cp "$work/pristine.img" "$work/demo.img"
  tmux_start 80x25 "env -u LC_ALL -u LC_CTYPE $setting '$build/tessark' --disk demo.img"
  poll_until "$name: instruction page" screen_holds ' ->'
  tmux_keys c
  poll_until "$name: partition prompt" screen_holds "${prompt}0"
  same_screen "$name: the partition table" "$table

${prompt}0"
  [ "$(tmux_cursor)" = 66,14 ] || fail "$name: the cursor is at $(tmux_cursor), not on the proposed digit"
  raw=$(tmux_raw_screen)
  if [ "$utf8" = yes ]; then
    grep -qF '┌───────────┬' <<<"$raw" || fail "$name: the table is not drawn in UTF-8"
  else
    grep -q $'\x0e' <<<"$raw" || fail "$name: the table is not drawn in the alternate character set"
    ! grep -qF '─' <<<"$raw" || fail "$name: UTF-8 on a terminal without it"
  fi

  # Esc ends the run; the last page stays in the terminal, in the locale.
  tmux_keys Escape
  wait_exit 0
  expected=$ended
  [ "$utf8" = yes ] || expected=$(ascii <<<"$ended")
  shown=$(tmux_screen | sed '/^\[exit status/,$d')
  [ "$shown" = "$expected" ] || fail "$name: the page left behind:
$(diff <(echo "$expected") <(echo "$shown"))"
  tmux_cmd kill-server

  # A scripted install prints its transcript in the locale too.
  rm -f "$work/BOOTSEC.ORI"
  transcript=$(cd "$work" && printf 'c\nyy' | env -u LC_ALL -u LC_CTYPE $setting "$build/tessark" --disk demo.img)
  saved=' ■■■ Boot sector successfully saved. It can now be restored with -R.'
  if [ "$utf8" = yes ]; then
    grep -qxF "$saved" <<<"$transcript" || fail "$name: transcript: $transcript"
  else
    grep -qxF "$(ascii <<<"$saved")" <<<"$transcript" || fail "$name: transcript not in ASCII: $transcript"
    ! LC_ALL=C grep -q $'[\x80-\xff]' <<<"$transcript" || fail "$name: the transcript is not plain ASCII"
  fi
  grep -qxF "$(head -1 <<<"$expected")" <<<"$transcript" || fail "$name: no title box in the transcript"
done <<'EOF_LOCALES'
C LANG=C no
POSIX LC_ALL=POSIX no
C.UTF-8 LANG=C.UTF-8 yes
EOF_LOCALES
echo "locales: alternate characters and ASCII without UTF-8, UTF-8 with it"
