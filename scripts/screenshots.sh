#!/usr/bin/env bash
# Makes the README's pictures from real screens, so they are regenerated,
# never drawn: TESSARK.COM's instruction page and partition table as the PC
# emulator (tests/harness) holds them at their questions, shown in QEMU by a
# boot sector that copies the saved text page to the screen; and the boot of
# the demo disk after an install with build/tessark, in QEMU. QEMU's own
# screendump turns each text screen into a PNG (its VGA font, code page 437).
# Usage: scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]   (default build, doc/screenshots)
# Needs a build with tests (build/screen_cells), qemu-system-i386 and nasm.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
out=$(realpath -m "${2:-doc/screenshots}")
fail() { echo "screenshots: $*" >&2; exit 1; }
for tool in qemu-system-i386 nasm; do command -v "$tool" >/dev/null || fail "$tool is missing"; done
for file in screen_cells tessark TESSARK.COM demo_parts/mbr.bin; do
  [ -e "$build/$file" ] || fail "$build/$file is missing: build with tests first (scripts/setup.sh)"
done
mkdir -p "$out"
work=$(mktemp -d)
qemu=
trap '[ -n "$qemu" ] && kill "$qemu" 2>/dev/null; rm -rf "$work"' EXIT
tools/make_demo_disk.sh "$build/demo_parts" "$work/demo.img" >/dev/null
read -r cylinders heads sectors < <("$build/tessark" --disk "$work/demo.img" --show-geometry |
  sed -n 's/.*geometry: *\([0-9]*\) cylinders, \([0-9]*\) heads, \([0-9]*\) sectors.*/\1 \2 \3/p')

# Starts QEMU with the given drive options, a monitor on a TCP port and the
# debug console in $work/debugcon; waits (with a deadline) until the guest
# has written $1 to it or its text page shows $1.
monitor() { printf '%s\n' "$1" >&3; sleep 0.2; }
start_qemu() {
  local wait_for=$1; shift
  local port=$((20000 + RANDOM % 20000))
  : > "$work/debugcon"
  qemu-system-i386 -m 16 -nic none -display none -no-reboot -debugcon "file:$work/debugcon" \
    -monitor "tcp:127.0.0.1:$port,server,nowait" "$@" &
  qemu=$!
  for _ in $(seq 100); do { exec 3<>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null && break; sleep 0.1; done
  for _ in $(seq 100); do
    grep -q "$wait_for" "$work/debugcon" && return
    monitor "pmemsave 0xb8000 4000 \"$work/page\""
    [ -s "$work/page" ] && "$build/text_page" "$work/page" | grep -q "$wait_for" && return
    sleep 0.1
  done
  fail "QEMU never showed \"$wait_for\""
}
stop_qemu() { monitor quit; exec 3>&-; wait "$qemu" 2>/dev/null || true; qemu=; }
shot() {  # PNG name
  rm -f "$out/$1"
  monitor "screendump \"$out/$1\" -f png"
  for _ in $(seq 50); do [ -s "$out/$1" ] && break; sleep 0.1; done
  [ -s "$out/$1" ] || fail "no screendump $1"
  stop_qemu
  echo "screenshots: $out/$1"
}

# A saved text page of TESSARK.COM on the screen: the page after the boot
# sector that shows it, on a 1.44 MB diskette.
show_page() {  # KEYS PNG
  "$build/screen_cells" "$work/demo.img" "$cylinders" "$heads" "$sectors" "$1" "$work/cells"
  nasm -f bin -o "$work/page.img" tools/show_text_page.asm
  cat "$work/cells" >> "$work/page.img"
  truncate -s 1474560 "$work/page.img"
  start_qemu K -drive "if=floppy,format=raw,file=$work/page.img" -boot a
  grep -q E "$work/debugcon" && fail "the page did not load"
  shot "$2"
}
show_page "" instruction_page.png
show_page "c" partition_table.png

# The installed disk boots: the new sector starts WINBOOT.SYS.
(cd "$work" && printf 'c\nyy' | "$build/tessark" --disk demo.img >/dev/null)
start_qemu "has been started" -drive "if=none,id=disk,file=$work/demo.img,format=raw" \
  -device "ide-hd,drive=disk,bus=ide.0,lcyls=$cylinders,lheads=$heads,lsecs=$sectors"
shot boot_installed.png
