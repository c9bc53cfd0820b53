# Runs build/tessark in a tmux window of its own, as a user would in a
# terminal, and reads back what the window shows. Sourced by the terminal
# tests; they set $build and $work first.

if ! command -v tmux >/dev/null; then
  echo "SKIP: tmux is not installed (scripts/setup.sh installs it)"
  exit 77
fi

# Each window gets a server of its own: a server that was just told to end
# may still hold its socket when the next one starts.
tmux_windows=0
tmux_cmd() { tmux -S "$work/tmux.$tmux_windows.socket" "$@"; }
tmux_end_all() {
  local n
  for n in $(seq 1 "$tmux_windows"); do
    tmux -S "$work/tmux.$n.socket" kill-server 2>/dev/null || true
  done
}

# tmux_start COLUMNSxROWS COMMAND: a detached window of exactly that size
# and no status line. When the command ends, its exit status is shown below
# its output and the window stays (a pane that closes at once may lose the
# last output).
tmux_start() {
  tmux_windows=$((tmux_windows + 1))
  printf 'set -g status off\nset -g history-limit 0\n' >"$work/tmux.conf"
  LC_ALL=C.UTF-8 tmux -u -S "$work/tmux.$tmux_windows.socket" -f "$work/tmux.conf" \
    new-session -d -s tessark -x "${1%x*}" -y "${1#*x}" \
    "cd '$work' && $2; echo \"[exit status \$?]\"; exec tail -f /dev/null"
  trap 'tmux_end_all; rm -rf "$work"' EXIT
}

# The window as it looks: the alternate character set (shifted out and in)
# shown as the box characters it stands for, colours dropped, trailing
# blanks trimmed, one line per terminal row.
tmux_screen() {
  tmux_cmd capture-pane -e -p -t tessark | perl -CS -Mutf8 -ne '
    BEGIN { $alternate = 0 }
    chomp;
    s/\e\[[0-9;]*m//g;
    my $row = "";
    for my $c (split //) {
      if ($c eq "\x0e") { $alternate = 1; next }
      if ($c eq "\x0f") { $alternate = 0; next }
      $c =~ tr/lqkxmjtuvwna0/┌─┐│└┘├┤┴┬┼▒█/ if $alternate;
      $row .= $c;
    }
    $row =~ s/ +$//;
    print "$row\n";'
}

# The program the window runs: the one child of the window's shell.
tessark_pid() { cat "/proc/$(tmux_cmd display -p -t tessark '#{pane_pid}')/task/"*/children | awk '{print $1}'; }
tmux_raw_screen() { tmux_cmd capture-pane -e -p -t tessark; }
tmux_cursor() { tmux_cmd display -p -t tessark '#{cursor_x},#{cursor_y}'; }
tmux_keys() { tmux_cmd send-keys -t tessark "$@"; }
tmux_resize() { tmux_cmd resize-window -t tessark -x "${1%x*}" -y "${1#*x}"; }

# poll_until DESCRIPTION COMMAND...: runs the command until it succeeds, for
# at most 60 seconds: a loaded machine can hold the window up for long.
poll_until() {
  local what=$1 deadline=$((SECONDS + 60))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "after 60 s still not: $what"
    sleep 0.02
  done
}

screen_holds() { tmux_screen | grep -qF -- "$1"; }
# wait_exit STATUS: until the command has ended with that exit status.
wait_exit() {
  poll_until "the program ends" screen_holds "[exit status "
  screen_holds "[exit status $1]" || fail "the program ended with another status than $1: $(tmux_screen)"
}

# The terminal counts file of TESSARK_TERMINAL_COUNTS: how many waits began.
sleeps() {
  local n
  n=$(grep -c '^sleep$' "$work/counts" 2>/dev/null) || true
  echo "${n:-0}"
}
asleep_after() { [ "$(sleeps)" -gt "$1" ] && [ "$(tail -n1 "$work/counts")" = sleep ]; }
# wait_asleep N: until the program has begun its N+1st wait and sleeps.
wait_asleep() { poll_until "waiting for a key ($2)" asleep_after "$1"; }

# The title line of the box, as the build sets it.
banner_title() {
  sed -n 's/^#define TESSARK_BANNER_TITLE "\(.*\)"$/\1/p' "$build/generated/build_settings.h"
}

# The title box as the console draws it: 71 columns inside, title centred.
banner() {
  local title pad
  title=$(banner_title)
  pad=$(( (71 - ${#title}) / 2 ))
  local rule
  rule=$(printf '─%.0s' $(seq 71))
  printf '   ┌%s┐\n' "$rule"
  printf '   │%*s%s%*s│\n' "$pad" '' "$title" $((71 - ${#title} - pad)) ''
  printf '   └%s┘\n' "$rule"
}

# same_screen WHAT EXPECTED: the window shows exactly EXPECTED. What it
# showed is kept in build/terminal_screens/, one file per check, to look at.
same_screen() {
  local shown file
  shown=$(tmux_screen)
  file=$(tr -cs 'A-Za-z0-9' '_' <<<"$(basename "$0" .sh) $1" | sed 's/_$//')
  mkdir -p "$build/terminal_screens"
  printf '%s\n' "$shown" >"$build/terminal_screens/$file.txt"
  [ "$shown" = "$2" ] || fail "$1:
$(diff <(echo "$2") <(echo "$shown") | sed 's/^/   /')"
}
