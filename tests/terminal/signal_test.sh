#!/usr/bin/env bash
# SIGTERM and SIGHUP while a question waits on an image in QEMU's format:
# the terminal is back as it was before the run (off the alternate
# screen), the run's qemu-nbd has ended with it, and the run ends with the
# signal's own status.
set -euo pipefail
. "$(dirname "$0")/test_setup.sh" "$@"
if ! command -v qemu-img >/dev/null || ! command -v qemu-nbd >/dev/null; then
  echo "SKIP: qemu-img or qemu-nbd is missing (Debian: qemu-utils)"
  exit 77
fi
"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null
qemu-img convert -f raw -O qcow2 "$work/demo.img" "$work/demo.qcow2"

alternate() { tmux_cmd display -p -t tessark '#{alternate_on}'; }
# The processes of one run, told from all others by the TMPDIR it was given.
of_the_run() { grep -lz "^TMPDIR=$1\$" /proc/[0-9]*/environ 2>/dev/null || true; }

for signal in TERM HUP; do
  rm -f "$work/counts"
  tmux_start 80x25 "TESSARK_TERMINAL_COUNTS=counts TMPDIR='$work/$signal' '$build/tessark' --disk demo.qcow2"
  wait_asleep 0 "instruction page"
  [ -n "$(of_the_run "$work/$signal")" ] || fail "no process of the run found"
  [ "$(alternate)" = 1 ] || fail "the dialogue is not on the alternate screen"
  kill "-$signal" "$(tessark_pid)"
  wait_exit $((128 + $(kill -l "$signal")))
  [ "$(alternate)" = 0 ] || fail "SIG$signal left the terminal on the alternate screen"
  [ -z "$(of_the_run "$work/$signal")" ] || fail "SIG$signal left running: $(of_the_run "$work/$signal")"
  tmux_end_all
done
echo "signal: SIGTERM and SIGHUP restore the terminal and end qemu-nbd"
