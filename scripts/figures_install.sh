#!/usr/bin/env bash
# Figures for a scripted full install on the demo disk with build/tessark:
# sector reads and writes (the dialogue needs the MBR, one probe per
# non-empty partition, the chosen sector and one write; the host adds the
# geometry's read and the table's checks), fsync calls and CPU time.
# Prints figures; checks nothing.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null
cd "$work"

echo "== scripted install on the demo disk (build/tessark)"
TIMEFORMAT='   cpu time: %3U s user, %3S s system; %3R s elapsed'
cpu=$( { time (printf 'c\nyy' | "$build/tessark" --disk demo.img >/dev/null 2>&1); } 2>&1 )
echo "$cpu"
if command -v strace >/dev/null; then
  "$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null
  rm -f BOOTSEC.ORI
  # -y names each descriptor's file: the image is read through one
  # descriptor and written through another, opened after the last Y.
  printf 'c\nyy' | strace -f -y -o trace.log -e trace=openat,pread64,pwrite64,fsync "$build/tessark" --disk demo.img >/dev/null
  echo "   sector reads of the image:  $(grep -c 'pread64([0-9]*<[^>]*/demo.img>, .*, 512, ' trace.log) (the dialogue's 4; the rest are the host's own: the geometry, the image format and the table's checks before the backup and on the write handle)"
  echo "   sector writes of the image: $(grep -c 'pwrite64([0-9]*<[^>]*/demo.img>, ' trace.log)"
  echo "   fsync calls:                $(grep -c 'fsync(' trace.log) (the image after its write; BOOTSEC.ORI and its folder)"
else
  echo "   (install strace for the read, write and fsync counts)"
fi

# The backup's name is looked up in any letter case, which reads the
# folder: in a folder of 20,000 files that should cost one reading, not
# one for each file call.
echo
echo "== scripted install in a folder of 20,000 files (build/tessark)"
mkdir "$work/crowded"
(cd "$work/crowded" && seq -f 'file%05g.txt' 1 20000 | xargs touch)
"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null
cpu=$( { time (cd "$work/crowded" && printf 'c\nyy' | "$build/tessark" --disk ../demo.img >/dev/null 2>&1); } 2>&1 )
echo "$cpu"
if command -v strace >/dev/null; then
  "$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null
  rm -f "$work/crowded/BOOTSEC.ORI"
  (cd "$work/crowded" && printf 'c\nyy' | strace -f -o ../crowded.log -e trace=getdents64 "$build/tessark" --disk ../demo.img >/dev/null)
  echo "   getdents64 calls (one reading of the folder is about 30): $(grep -c 'getdents64(' crowded.log)"
fi
# Images in QEMU's formats are read and written through qemu-nbd: one
# read-only export for the dialogue, the writable one for the write and its
# read-back.
echo
echo "== scripted install on the demo disk as a qcow2 (build/tessark through qemu-nbd)"
if command -v qemu-img >/dev/null && command -v qemu-nbd >/dev/null; then
  "$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null
  qemu-img convert -f raw -O qcow2 "$work/demo.img" "$work/demo.qcow2"
  rm -f BOOTSEC.ORI
  cpu=$( { time (printf 'c\nyy' | "$build/tessark" --disk demo.qcow2 >/dev/null 2>&1); } 2>&1 )
  echo "$cpu"
  if command -v strace >/dev/null; then
    qemu-img convert -f raw -O qcow2 "$work/demo.img" "$work/demo.qcow2"
    rm -f BOOTSEC.ORI
    printf 'c\nyy' | strace -f -o qemu.log -e trace=execve "$build/tessark" --disk demo.qcow2 >/dev/null 2>&1 || true
    echo "   qemu-nbd started: $(grep -c 'execve(".*qemu-nbd' qemu.log) times"
  fi
else
  echo "   (install qemu-utils for the figure)"
fi
# An install beside the one-sector write it comes down to (dd on the raw
# image, qemu-io through QEMU's block layer), as ratios of one run; the raw
# pair also with 2,000 more processes, each holding a file or two as real
# ones do, since tessark must know that none of them holds the image.
# Minima of several runs: the machine is shared.
echo
runs=${TESSARK_FIGURE_RUNS:-9}
echo "== an install beside a one-sector write (minima of $runs runs)"
mkdir "$work/pairs"
cd "$work/pairs"
# The wall time of one run of a command, in microseconds.
took() {
  local start
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  echo $((($(date +%s%N) - start) / 1000))
}
# The least times of $runs runs of two commands taken in turn, so that a
# burst of load on the shared machine falls on both alike: "first second"
# in microseconds. `after` runs untimed after each run of the second.
least_pair() {
  local first=$1 second=$2 after=$3 a b best_a= best_b= i
  for ((i = 0; i < runs; i++)); do
    a=$(took $first) && b=$(took $second) || return 1
    [ -z "$after" ] || $after >/dev/null 2>&1 || { echo "failed: $after" >&2; return 1; }
    [ -z "$best_a" ] || [ "$a" -lt "$best_a" ] && best_a=$a
    [ -z "$best_b" ] || [ "$b" -lt "$best_b" ] && best_b=$b
  done
  echo "$best_a $best_b"
}
# Every run a first install: the old sector put back and the backup
# removed after it, untimed.
install() { "$build/tessark" --disk "$1" --yes; }
put_back() { "$build/tessark" --disk "$1" --yes -R && rm -f BOOTSEC.ORI; }
dd_sector() { dd if=sector.bin of=demo.img bs=512 seek=63 count=1 conv=notrunc,fsync status=none; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
times() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" demo.img >/dev/null
dd if=demo.img of=sector.bin bs=512 skip=63 count=1 status=none
raw_pair() {
  local written installed
  read -r written installed < <(least_pair dd_sector "install demo.img" "put_back demo.img")
  echo "   $1: install $(ms "$installed"), dd $(ms "$written"): $(times "$installed" "$written") x dd"
}
qemu_io_sector() { qemu-io -f qcow2 -c 'write -s sector.bin 32256 512' -c flush demo.qcow2; }
install_unchecked() { TESSARK_QEMU_IMG=/nonexistent/qemu-img install "$@"; }
# The check alone: an install runs it beside its read-only qemu-nbd's start.
qemu_check() { qemu-img check --output=json -f qcow2 demo.qcow2; }
qemu_pair() {
  local written installed unchecked checked ignored
  read -r written installed < <(least_pair qemu_io_sector "install demo.qcow2" "put_back demo.qcow2")
  read -r ignored unchecked < <(least_pair qemu_io_sector "install_unchecked demo.qcow2" "put_back demo.qcow2")
  read -r ignored checked < <(least_pair qemu_io_sector qemu_check "")
  echo "   $1: install $(ms "$installed"), qemu-io $(ms "$written"): $(times "$installed" "$written") x qemu-io;" \
       "without qemu-img check $(ms "$unchecked"); qemu-img check alone $(ms "$checked")"
}
qemu=
if command -v qemu-img >/dev/null && command -v qemu-io >/dev/null && command -v qemu-nbd >/dev/null; then
  qemu=yes
  qemu-img convert -f raw -O qcow2 demo.img demo.qcow2
fi
raw_pair "raw, idle"
[ -z "$qemu" ] || qemu_pair "qcow2, idle"
sleepers=()
stop_sleepers() { local pid; for pid in "${sleepers[@]}"; do kill "$pid" 2>/dev/null || true; done; sleepers=(); }
trap 'stop_sleepers; rm -rf "$work"' EXIT
echo "some other file" >held.txt
for ((i = 0; i < 2000; i++)); do
  sleep 1000 3<held.txt 4</dev/null >/dev/null 2>&1 &
  sleepers+=($!)
done
raw_pair "raw, 2,000 more processes"
[ -z "$qemu" ] || qemu_pair "qcow2, 2,000 more processes"
stop_sleepers
[ -n "$qemu" ] || echo "   (install qemu-utils for the qcow2 figures)"
cd "$work"
echo
"$build/install_figures"

# A question that waits in a terminal (tmux, 80x25): the program should
# sleep until a key comes. Two runs under callgrind answer the instruction
# page with Esc, one at once, one after 10 s of waiting; their difference is
# what the 10 s cost. Redraws and wake-ups of the wait are counted through
# TESSARK_TERMINAL_COUNTS.
echo
echo "== idle at a question in a terminal (tmux 80x25, build/tessark)"
if command -v tmux >/dev/null && command -v valgrind >/dev/null; then
  fail() { echo "   figure not taken: $*"; exit 0; }
  . "$source_dir/tests/terminal/tmux_run.sh"
  # Names of one length, so that the two runs differ in nothing but the wait.
  for run in now 10s; do
    tmux_start 80x25 "TESSARK_TERMINAL_COUNTS=counts.$run valgrind -q --tool=callgrind --callgrind-out-file=callgrind.$run '$build/tessark' --disk demo.img"
    ln -sf "counts.$run" counts
    poll_until "the instruction page under callgrind" asleep_after 0
    [ "$run" = now ] || sleep 10   # a figure, not a test: the wait is the thing measured
    tmux_keys Escape
    wait_exit 0
    tmux_cmd kill-server
  done
  instructions() { sed -n 's/^summary: \([0-9]*\).*/\1/p' "callgrind.$1"; }
  waiting() { sed -n '/^sleep$/,/^wakeup$/p' counts.10s | grep -c "^$1$" || true; }
  echo "   redraws while waiting 10 s:   $(waiting redraw)"
  echo "   wake-ups while waiting 10 s:  $(($(grep -c '^wakeup$' counts.10s) - $(grep -c '^wakeup$' counts.now)))"
  echo "   instructions, answered at once:    $(instructions now)"
  echo "   instructions, answered after 10 s: $(instructions 10s)"
  echo "   instructions of the 10 s wait:     $(($(instructions 10s) - $(instructions now)))"
else
  echo "   (install tmux and valgrind for the idle figures)"
fi
