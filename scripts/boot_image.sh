#!/usr/bin/env bash
# Boots a disk image in QEMU, to see which file the boot sector starts.
#   boot_image.sh IMAGE              the PC's screen in this terminal (quit: Alt-2, then "quit")
#   boot_image.sh --headless IMAGE   boots without a display and prints the screen
# The BIOS gets the geometry that build/tessark works out for the image
# (--geometry H/S overrides it), so the BIOS and the partition's BPB agree.
set -euo pipefail
cd "$(dirname "$0")/.."
headless=no geometry=""
while [ $# -gt 1 ]; do
  case $1 in
    --headless) headless=yes ;;
    --geometry) geometry=$2; shift ;;
    *) break ;;
  esac
  shift
done
image=${1:?usage: boot_image.sh [--headless] [--geometry H/S] IMAGE}
[ -f "$image" ] || { echo "boot_image: no image $image" >&2; exit 1; }
command -v qemu-system-i386 >/dev/null || { echo "boot_image: qemu-system-i386 is missing (Debian: qemu-system-x86)" >&2; exit 1; }

if [ -n "$geometry" ]; then
  options=(--disk "$image" --geometry "$geometry")
else
  options=(--disk "$image")
fi
read -r cylinders heads sectors < <(build/tessark "${options[@]}" --show-geometry |
  sed -n 's/.*geometry: *\([0-9]*\) cylinders, \([0-9]*\) heads, \([0-9]*\) sectors.*/\1 \2 \3/p')
((cylinders > 16383)) && cylinders=16383
drive=(-drive "if=none,id=disk,file=$image,format=raw"
       -device "ide-hd,drive=disk,bus=ide.0,lcyls=$cylinders,lheads=$heads,lsecs=$sectors")

if [ $headless = no ]; then
  exec qemu-system-i386 -m 16 -nic none -display curses "${drive[@]}"
fi
dump=$(mktemp)
trap 'rm -f "$dump"' EXIT
{ sleep 3; echo "pmemsave 0xb8000 4000 \"$dump\""; sleep 1; echo quit; } |
  qemu-system-i386 -m 16 -nic none -display none -monitor stdio -no-reboot "${drive[@]}" >/dev/null
build/text_page "$dump"
