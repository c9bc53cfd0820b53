#!/usr/bin/env bash
# Puts TESSARK.COM and TESSARK.DOC on your own DOS boot diskette image, so
# that a PC or an emulator boots DOS from it and runs TESSARK from there.
# The package installs it as tessark-add-to-floppy.
#   add_to_boot_floppy.sh [--from DIR] IMAGE
# The files come from DIR (default: installed, the package's share/tessark
# beside this bin folder; in the source tree its build/, else the installed
# /usr/share/tessark). A file system that is not FAT, or one
# without room for both files plus the 1024 bytes TESSARK needs free for its
# BOOTSEC.ORI, is refused and the image is left as it was. The copy is made
# on a scratch copy of the image, which then replaces it. Needs mtools.
set -euo pipefail
me=$(basename "$0")
here=$(dirname "$(realpath "$0")")
if [ "$(basename "$here")" = bin ]; then
  default_from=$(dirname "$here")/share/tessark
else
  default_from=$(dirname "$here")/build
  [ -f "$default_from/TESSARK.COM" ] || default_from=/usr/share/tessark
fi
usage="usage: $me [--from DIR] IMAGE
Puts TESSARK.COM and TESSARK.DOC on a DOS boot diskette image (FAT12 or
FAT16, made by DOS or mkfs.fat), so that the PC or emulator that boots it
can run TESSARK from it. The image is refused, and left as it was, when it
holds no FAT file system or has no room for both files and the 1024 bytes
TESSARK needs for BOOTSEC.ORI. Needs mtools.
  --from DIR   take the two files from DIR (default: $default_from)
  --help       this text"
[ "${1:-}" = --help ] && { echo "$usage"; exit 0; }
from=$default_from
if [ "${1:-}" = --from ]; then from=${2:?--from needs a folder}; shift 2; fi
image=${1:?$usage}
fail() { echo "$me: $*" >&2; exit 1; }
for tool in mdir mcopy minfo; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian: mtools)"
done
files=("$from/TESSARK.COM" "$from/TESSARK.DOC")
for file in "${files[@]}"; do
  [ -f "$file" ] || fail "no $file (build first, or name the folder with --from)"
done
[ -f "$image" ] || fail "no image $image"
[ -w "$image" ] || fail "$image is not writable"

export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
listing=$(mdir -i "$image" ::/ 2>&1) || fail "$image holds no FAT file system (mtools: ${listing##*$'\n'})"
info=$(minfo -i "$image" ::)
sector=$(sed -n 's/^sector size: \([0-9]*\) bytes/\1/p' <<<"$info")
per_cluster=$(sed -n 's/^cluster size: \([0-9]*\) sectors/\1/p' <<<"$info")
cluster=$((sector * per_cluster))
free=$(tail -1 <<<"$listing" | sed -n 's/ bytes free//p' | tr -d ' ')
[ -n "$free" ] && [ "$cluster" -gt 0 ] || fail "cannot tell the free space of $image"

# Room in whole clusters, less what copies already on the image free again.
needed=1024
for file in "${files[@]}"; do
  name=$(basename "$file")
  size=$(stat -c %s "$file")
  needed=$((needed + (size + cluster - 1) / cluster * cluster))
  if old=$(mdir -b -i "$image" "::/$name" 2>/dev/null) && [ -n "$old" ]; then
    old_size=$(mdir -i "$image" "::/$name" | awk -v n="${name%.*}" '$1 == n { print $3; exit }' | tr -d ' ')
    [ -n "$old_size" ] && free=$((free + (old_size + cluster - 1) / cluster * cluster))
  fi
done
[ "$free" -ge "$needed" ] ||
  fail "$image is too full: $free bytes free, $needed needed (TESSARK.COM, TESSARK.DOC and 1024 bytes for BOOTSEC.ORI)"

scratch=$(mktemp "$image.XXXXXX")
trap 'rm -f "$scratch"' EXIT
cp --preserve=mode "$image" "$scratch"
for file in "${files[@]}"; do
  mcopy -o -i "$scratch" "$file" "::/$(basename "$file")"
done
sync "$scratch"
mv -f "$scratch" "$image"
trap - EXIT
if ! mdir -b -i "$image" ::/ 2>/dev/null | grep -qiE '::/(IO\.SYS|IBMBIO\.COM|KERNEL\.SYS)$'; then
  echo "$me: note: $image has no DOS system files (IO.SYS, IBMBIO.COM, KERNEL.SYS): it will not boot by itself" >&2
fi
echo "$me: TESSARK.COM and TESSARK.DOC are on $image; boot it and type TESSARK"
