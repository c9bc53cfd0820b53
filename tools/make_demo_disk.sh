#!/usr/bin/env bash
# Makes the demo hard disk: 64 MB, 16 heads and 63 sectors per track, an MBR
# with two FAT16 partitions and two empty slots.
#   partition 0: active, OEM name "MSWIN4.1" as Windows 95 OSR2 leaves it,
#                stand-in WINBOOT.SYS and IO.SYS in its root directory, as a
#                start of the previous DOS 6.xx leaves them;
#   partition 1: OEM name "MSDOS5.0" as DOS 6.xx leaves it, a stand-in IO.SYS.
# Usage: make_demo_disk.sh PARTS_DIR IMAGE
# PARTS_DIR holds mbr.bin, WINBOOT.SYS, IO.SYS and DOS-IO.SYS (the build makes them).
set -euo pipefail
parts=${1:?usage: make_demo_disk.sh PARTS_DIR IMAGE}
image=${2:?usage: make_demo_disk.sh PARTS_DIR IMAGE}
for tool in mkfs.fat mcopy; do
  command -v "$tool" >/dev/null || { echo "make_demo_disk: $tool is missing (Debian: dosfstools, mtools)" >&2; exit 1; }
done

heads=16 sectors=63 cylinders=130
per_cylinder=$((heads * sectors))
p0_start=63                         # cylinder 0, head 1, sector 1
p0_end=$((80 * per_cylinder - 1))   # end of cylinder 79
p1_start=$((80 * per_cylinder))     # cylinder 80, head 0, sector 1
p1_end=$((cylinders * per_cylinder - 1))

# Little-endian bytes as printf escapes.
le() { local value=$1 count=$2 out="" i; for ((i = 0; i < count; i++)); do out+=$(printf '\\x%02x' $((value >> (8 * i) & 255))); done; printf '%s' "$out"; }

# head, sector byte (cylinder bits 8-9 in bits 6-7), cylinder byte of an LBA.
chs() {
  local lba=$1 cylinder head sector
  cylinder=$((lba / per_cylinder)); ((cylinder > 1023)) && cylinder=1023
  head=$((lba / sectors % heads)); sector=$((lba % sectors + 1))
  printf '\\x%02x\\x%02x\\x%02x' $head $((sector | (cylinder >> 2 & 0xC0))) $((cylinder & 255))
}

entry() {  # boot type first last
  printf "$(printf '\\x%02x' "$1")$(chs "$3")$(printf '\\x%02x' "$2")$(chs "$4")$(le "$3" 4)$(le $(($4 - $3 + 1)) 4)"
}

tmp=$(mktemp "$image.XXXXXX")
trap 'rm -f "$tmp"' EXIT
truncate -s $((cylinders * per_cylinder * 512)) "$tmp"
{
  head -c 446 "$parts/mbr.bin"
  entry 0x80 0x06 $p0_start $p0_end
  entry 0x00 0x06 $p1_start $p1_end
  head -c 32 /dev/zero
  printf '\x55\xaa'
} | dd of="$tmp" conv=notrunc status=none

# FAT16 file systems with a BPB for this geometry; sizes in KiB.
fat16() {  # start end label serial oem
  # (it says the image is larger than the file system: that is meant)
  mkfs.fat -F 16 --offset="$1" -h "$1" -g $heads/$sectors -D 0x80 -n "$3" -i "$4" --invariant \
    "$tmp" $((($2 - $1 + 1) / 2)) >"$tmp.log" 2>&1 || { cat "$tmp.log" >&2; exit 1; }
  rm -f "$tmp.log"
  printf '%s' "$5" | dd of="$tmp" bs=1 seek=$(($1 * 512 + 3)) conv=notrunc status=none
}
fat16 $p0_start $p0_end WIN95OSR2 1995AB21 MSWIN4.1
fat16 $p1_start $p1_end DOS622 19940531 MSDOS5.0

export MTOOLS_SKIP_CHECK=1
mcopy -i "$tmp@@$((p0_start * 512))" "$parts/WINBOOT.SYS" ::/WINBOOT.SYS
mcopy -i "$tmp@@$((p0_start * 512))" "$parts/IO.SYS" ::/IO.SYS
mcopy -i "$tmp@@$((p1_start * 512))" "$parts/DOS-IO.SYS" ::/IO.SYS

mv "$tmp" "$image"
trap - EXIT
echo "demo disk: $image ($cylinders cylinders, $heads heads, $sectors sectors per track)"
