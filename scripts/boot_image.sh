#!/usr/bin/env bash
# Boots a disk image (raw or a fixed VHD) in QEMU, to see which file the
# boot sector starts. The package installs it as tessark-boot-image.
#   boot_image.sh IMAGE              the PC's screen in this terminal (quit: Alt-2, then "quit")
#   boot_image.sh --headless IMAGE   boots without a display and prints the screen once it
#                                    shows how the boot ended (--until PATTERN, grep -E), or
#                                    fails after --timeout SECONDS (default 10)
# The BIOS gets the geometry that tessark works out for the image
# (--geometry H/S overrides it), so the BIOS and the partition's BPB agree.
# tessark and text_page (which reads the screen) come from --build DIR:
# by default, installed, the tessark beside this program and the package's
# libexec/tessark/text_page; in the source tree its build/. --format FMT
# boots an image in another of QEMU's formats (qcow2, vdi, vpc, vmdk, vhdx).
set -euo pipefail
me=$(basename "$0")
here=$(dirname "$(realpath "$0")")
if [ "$(basename "$here")" = bin ]; then
  tessark=$here/tessark text_page=$(dirname "$here")/libexec/tessark/text_page
else
  tessark=$(dirname "$here")/build/tessark text_page=$(dirname "$here")/build/text_page
fi
headless=no geometry="" timeout=10 format=""
# The last lines of the endings the demo disk can show: a stand-in system
# file's report, and the message of a sector that boots nothing.
until_pattern='has been started\.|press any key to try again|Datentraeger wechseln'
usage="usage: $me [--headless] [--build DIR] [--geometry H/S] [--until PATTERN] [--timeout SECONDS] [--format FMT] IMAGE
Boots a disk image (raw or a fixed VHD; --format for QEMU's others) in
QEMU, with the geometry tessark --show-geometry reports for it given to the
PC's BIOS, to see which file the boot sector starts. Needs qemu-system-i386
(Debian: qemu-system-x86).
  (no option)        the PC's screen in this terminal (QEMU's curses display;
                     quit with Alt-2, then quit and Enter)
  --headless         no display: print the PC's screen once it shows how the
                     boot ended, or fail after the timeout
  --until PATTERN    with --headless: the ending to wait for (grep -E; default:
                     a boot file's report or a boot sector's message)
  --timeout SECONDS  with --headless: how long to wait (default 10)
  --geometry H/S     the heads and sectors per track to give the BIOS
  --format FMT       qcow2, vdi, vpc, vmdk or vhdx (default: raw, or vpc for
                     a fixed VHD)
  --build DIR        take tessark and text_page from DIR (default: $tessark
                     and $text_page)
  --help             this text"
for argument in "$@"; do
  [ "$argument" = --help ] && { echo "$usage"; exit 0; }
done
while [ $# -gt 1 ]; do
  case $1 in
    --headless) headless=yes ;;
    --build) tessark=$2/tessark text_page=$2/text_page; shift ;;
    --geometry) geometry=$2; shift ;;
    --until) until_pattern=$2; shift ;;
    --timeout) timeout=$2; shift ;;
    --format) format=$2; shift ;;
    *) break ;;
  esac
  shift
done
image=${1:?$usage}
[ -f "$image" ] || { echo "$me: no image $image" >&2; exit 1; }
# The headless run also reads the text page with text_page.
programs=("$tessark")
[ $headless = yes ] && programs+=("$text_page")
for program in "${programs[@]}"; do
  [ -x "$program" ] || { echo "$me: no $program (cmake --build BUILD --target $(basename "$program"), or pass --build DIR)" >&2; exit 1; }
done
command -v qemu-system-i386 >/dev/null || { echo "$me: qemu-system-i386 is missing (Debian: qemu-system-x86)" >&2; exit 1; }

options=(--disk "$image")
[ -n "$geometry" ] && options+=(--geometry "$geometry")
if ! report=$("$tessark" "${options[@]}" --show-geometry 2>&1); then
  echo "$me: $tessark cannot read the geometry of $image:" >&2
  echo "$report" >&2
  exit 1
fi
read -r cylinders heads sectors < <(sed -n \
  's/.*geometry: *\([0-9]*\) cylinders, \([0-9]*\) heads, \([0-9]*\) sectors.*/\1 \2 \3/p' <<<"$report") || true
if [ -z "${sectors:-}" ]; then
  echo "$me: no geometry in what $tessark --show-geometry printed:" >&2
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
prompt || { echo "$me: QEMU did not start" >&2; exit 1; }
deadline=$((SECONDS + timeout)) n=0 previous="" ended=no
while ((SECONDS < deadline)); do
  n=$((n + 1))
  command_done "pmemsave 0xb8000 4000 \"$work/page$n\"" || { echo "$me: QEMU ended" >&2; exit 1; }
  page=$("$text_page" "$work/page$n")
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
  echo "$me: after ${timeout} s the screen shows none of: $until_pattern" >&2
  exit 1
fi
