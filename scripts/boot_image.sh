#!/usr/bin/env bash
# Boots a disk image (raw or a fixed VHD) in QEMU, to see which file the
# boot sector starts.
#   boot_image.sh IMAGE              the PC's screen in this terminal (quit: Alt-2, then "quit")
#   boot_image.sh --headless IMAGE   boots without a display and prints the screen once it
#                                    shows how the boot ended (--until PATTERN, grep -E), or
#                                    fails after --timeout SECONDS (default 10)
# The BIOS gets the geometry that DIR/tessark works out for the image
# (--build DIR, default build; --geometry H/S overrides it), so the BIOS and
# the partition's BPB agree. --format FMT boots an image in another of
# QEMU's formats (qcow2, vdi, vpc, vmdk, vhdx).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
headless=no geometry="" build=$source_dir/build timeout=10 format=""
# The last lines of the endings the demo disk can show: a stand-in system
# file's report, and the message of a sector that boots nothing.
until_pattern='has been started\.|press any key to try again|Datentraeger wechseln'
usage="usage: boot_image.sh [--headless] [--build DIR] [--geometry H/S] [--until PATTERN] [--timeout SECONDS] [--format FMT] IMAGE"
while [ $# -gt 1 ]; do
  case $1 in
    --headless) headless=yes ;;
    --build) build=$2; shift ;;
    --geometry) geometry=$2; shift ;;
    --until) until_pattern=$2; shift ;;
    --timeout) timeout=$2; shift ;;
    --format) format=$2; shift ;;
    *) break ;;
  esac
  shift
done
image=${1:?$usage}
[ -f "$image" ] || { echo "boot_image: no image $image" >&2; exit 1; }
# The headless run also reads the text page with text_page.
programs=(tessark)
[ $headless = yes ] && programs+=(text_page)
for program in "${programs[@]}"; do
  [ -x "$build/$program" ] || { echo "boot_image: no $build/$program (cmake --build $build --target $program, or pass --build DIR)" >&2; exit 1; }
done
command -v qemu-system-i386 >/dev/null || { echo "boot_image: qemu-system-i386 is missing (Debian: qemu-system-x86)" >&2; exit 1; }

options=(--disk "$image")
[ -n "$geometry" ] && options+=(--geometry "$geometry")
if ! report=$("$build/tessark" "${options[@]}" --show-geometry 2>&1); then
  echo "boot_image: $build/tessark cannot read the geometry of $image:" >&2
  echo "$report" >&2
  exit 1
fi
read -r cylinders heads sectors < <(sed -n \
  's/.*geometry: *\([0-9]*\) cylinders, \([0-9]*\) heads, \([0-9]*\) sectors.*/\1 \2 \3/p' <<<"$report") || true
if [ -z "${sectors:-}" ]; then
  echo "boot_image: no geometry in what $build/tessark --show-geometry printed:" >&2
  echo "$report" >&2
  exit 1
fi
((cylinders > 16383)) && cylinders=16383
# A fixed VHD (its last 512 bytes a footer starting "conectix") is booted
# as one, so the PC sees the disk without its footer.
if [ -z "$format" ]; then
  format=raw
  [ "$(tail -c 512 "$image" | head -c 8 | tr -d '\0')" = conectix ] && format=vpc
fi
drive=(-drive "if=none,id=disk,file=$image,format=$format"
       -device "ide-hd,drive=disk,bus=ide.0,lcyls=$cylinders,lheads=$heads,lsecs=$sectors")

if [ $headless = no ]; then
  exec qemu-system-i386 -m 16 -nic none -display curses "${drive[@]}"
fi

# Headless: save the text page through the monitor until it shows an
# ending, then once more until two pages agree (the last line is written).
work=$(mktemp -d)
qemu_pid=""
cleanup() {
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null && wait "$qemu_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
coproc QEMU { exec qemu-system-i386 -m 16 -nic none -display none -monitor stdio -no-reboot "${drive[@]}" 2>&1; }
qemu_pid=$QEMU_PID
monitor_in=${QEMU[1]}
exec {monitor_out}<&"${QEMU[0]}"
# A QEMU that has ended makes a monitor command fail, not this script die.
trap '' PIPE
# The monitor's next prompt "(qemu) ": each command line gets one.
prompt() {
  local text
  while IFS= read -r -d ')' -u "$monitor_out" text; do
    [[ $text == *"(qemu" ]] && return 0
  done
  return 1
}
# One monitor command, done when its prompt comes back.
command_done() { echo "$1" >&"$monitor_in" && prompt; }
prompt || { echo "boot_image: QEMU did not start" >&2; exit 1; }
deadline=$((SECONDS + timeout)) n=0 previous="" ended=no
while ((SECONDS < deadline)); do
  n=$((n + 1))
  command_done "pmemsave 0xb8000 4000 \"$work/page$n\"" || { echo "boot_image: QEMU ended" >&2; exit 1; }
  page=$("$build/text_page" "$work/page$n")
  rm -f "$work/page$n"
  if [ $ended = yes ] && [ "$page" = "$previous" ]; then
    break
  fi
  grep -Eq "$until_pattern" <<<"$page" && ended=yes
  previous=$page
done
echo "quit" >&"$monitor_in"
wait "$qemu_pid" 2>/dev/null || true
qemu_pid=""
printf '%s\n' "$previous"
if [ $ended = no ]; then
  echo "boot_image: after ${timeout} s the screen shows none of: $until_pattern" >&2
  exit 1
fi
