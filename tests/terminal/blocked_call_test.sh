#!/usr/bin/env bash
# A question that waits is blocked in ppoll without a timeout (a null fourth
# field of /proc/PID/syscall), so nothing but a key, a signal or a new size
# can wake it. That file is readable only with the right to trace the
# program, which Yama's ptrace scope 1 gives only to its ancestors, and the
# test is none (tmux runs it): where it cannot be read, the test skips.
set -euo pipefail
. "$(dirname "$0")/test_setup.sh" "$@"
"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null

tmux_start 80x25 "TESSARK_TERMINAL_COUNTS=counts '$build/tessark' --disk demo.img"
wait_asleep 0 "instruction page"
call="/proc/$(tessark_pid)/syscall"
if ! [ -n "$(cat "$call" 2>/dev/null)" ]; then
  echo "SKIP: $call cannot be read here: no right to trace the program (Yama's ptrace scope, /proc/sys/kernel/yama/ptrace_scope)"
  exit 77
fi

ppoll=$(printf '#include <sys/syscall.h>\nSYS_ppoll\n' | cpp -P - | tail -n1)
blocked_call() { read -r number _ _ timeout _ <"$call" && echo "$number $timeout"; }
# The counts' "sleep" comes just before the call: until the program is in
# it, the file names the write before or no call at all.
in_ppoll() { [ "$(blocked_call | cut -d' ' -f1)" = "$ppoll" ]; }
poll_until "blocked in ppoll ($ppoll), not '$(blocked_call)'" in_ppoll
[ "$(blocked_call)" = "$ppoll 0x0" ] || fail "waiting at a question in ppoll with a timeout: '$(blocked_call)'"
echo "blocked call: a waiting question sleeps in ppoll without a timeout"
