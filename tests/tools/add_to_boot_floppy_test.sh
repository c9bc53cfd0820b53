#!/usr/bin/env bash
# scripts/add_to_boot_floppy.sh on diskette images made by mkfs.fat: it adds
# TESSARK.COM and TESSARK.DOC and leaves the other files alone; it refuses a
# full image, one without room left for BOOTSEC.ORI and a non-FAT image,
# and then leaves the image byte for byte as it was.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
script=$(realpath "${2:?add_to_boot_floppy.sh}")
export MTOOLS_SKIP_CHECK=1
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'ECHO stand-in\r\n' > AUTOEXEC.BAT
com=$(stat -c %s "$build/TESSARK.COM") doc=$(stat -c %s "$build/TESSARK.DOC")

diskette() {  # name KiB [bytes of filler]
  mkfs.fat -C -F 12 -i 19951996 "$1" "$2" >/dev/null
  mcopy -i "$1" AUTOEXEC.BAT ::/AUTOEXEC.BAT
  if [ -n "${3:-}" ]; then head -c "$3" /dev/zero > FILLER; mcopy -i "$1" FILLER ::/FILLER; fi
}

# Room: a 1.44 MB diskette, and a 360 KB one filled so that the two files fit
# with exactly the 1024 bytes for BOOTSEC.ORI to spare (clusters of 1 KiB).
diskette fits.img 1440
free_360=$(mkfs.fat -C -F 12 probe.img 360 >/dev/null; mdir -i probe.img ::/ | grep 'bytes free' | tr -dc 0-9)
round() { echo $((($1 + 1023) / 1024 * 1024)); }
just=$((free_360 - $(round 15) - $(round "$com") - $(round "$doc") - 1024))
[ "$just" -gt 0 ] || fail "a 360 KB diskette cannot hold the files ($just)"
diskette just.img 360 "$just"
for image in fits.img just.img; do
  "$script" --from "$build" "$image" >/dev/null 2>&1 || fail "$image refused: $("$script" --from "$build" "$image" 2>&1)"
  for file in TESSARK.COM TESSARK.DOC AUTOEXEC.BAT; do
    mcopy -n -o -i "$image" "::/$file" copy
    source=$build/$file; [ "$file" = AUTOEXEC.BAT ] && source=AUTOEXEC.BAT
    cmp -s copy "$source" || fail "$image: $file is not as it should be"
  done
  "$script" --from "$build" "$image" >/dev/null 2>&1 || fail "$image: a second run (files already there) refused"
done

# Refusals: full, too full for BOOTSEC.ORI, not FAT, no image.
diskette full.img 360 $((just + 4096))
diskette no_room.img 360 $((just + 1024))
head -c 1474560 /dev/zero > zeros.img
mkfs.fat -C -F 12 mbr.img 1440 >/dev/null; dd if=/dev/urandom of=mbr.img bs=1 count=62 conv=notrunc status=none
for case in "full.img:too full" "no_room.img:too full" "zeros.img:no FAT" "mbr.img:no FAT" "missing.img:no image"; do
  image=${case%%:*} words=${case#*:}
  [ -f "$image" ] && cp "$image" before
  if message=$("$script" --from "$build" "$image" 2>&1); then fail "$image accepted: $message"; fi
  [[ $message == *"$words"* ]] || fail "$image: expected \"$words\", got: $message"
  [ -f "$image" ] && { cmp -s before "$image" || fail "$image changed although refused"; }
  [ -e "$image" ] || [ "$image" = missing.img ] || fail "$image is gone"
done
[ -z "$(ls ./*.img.* 2>/dev/null)" ] || fail "scratch copies left behind: $(ls ./*.img.*)"
# --help is the usage text, on standard output, and touches no image.
usage=$("$script" --help) || fail "--help ends with status $?"
[[ $usage == "usage: $(basename "$script") [--from DIR] IMAGE"$'\n'* ]] || fail "--help: $usage"
echo "add_to_boot_floppy: adds both files where they fit; refuses full and non-FAT images untouched"
