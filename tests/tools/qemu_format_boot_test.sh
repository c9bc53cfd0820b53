#!/usr/bin/env bash
# The demo disk in one of QEMU's formats (qcow2, vdi, vpc: a dynamic VHD,
# vmdk, vhdx): build/tessark installs on it in place through qemu-nbd,
# QEMU boots the image itself and the stand-in WINBOOT.SYS starts; only
# the partition's first sector changed, qemu-img check finds the image
# sound where it knows the format, and -R gives back the disk as it was.
# Exit 77 (skipped) without qemu-img, qemu-nbd or libnbd.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
format=${2:?format}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for program in qemu-img qemu-nbd; do
  command -v $program >/dev/null || { echo "SKIP: $program is missing (Debian: qemu-utils)"; exit 77; }
done
grep -Eq '^TESSARK_WITH_LIBNBD:INTERNAL=(1|ON|TRUE)$' "$build/CMakeCache.txt" ||
  { echo "SKIP: tessark is built without libnbd"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" demo.img >/dev/null
# 520 cylinders of 16 heads and 63 sectors: the size for which a VHD's own
# geometry is the demo disk's, so that its footer agrees with the table.
truncate -s $((520 * 16 * 63 * 512)) demo.img
image=disk.$format
qemu-img convert -f raw -O "$format" demo.img "$image"
geometry=$("$build/tessark" --disk "$image" --show-geometry 2>&1) || {
  grep -q "libnbd0" <<<"$geometry" && { echo "SKIP: libnbd is missing (Debian: libnbd0)"; exit 77; }
  fail "tessark cannot read the $format image: $geometry"
}
grep -q "geometry: 520 cylinders, 16 heads, 63 sectors per track" <<<"$geometry" || fail "geometry: $geometry"
checked() { [ "$format" = vpc ] || qemu-img check -q "$image"; }

boot() { "$source_dir/scripts/boot_image.sh" --headless --timeout 120 --build "$build" --format "$format" "$image"; }
before=$(boot)
grep -q "WINBOOT.SYS has been started" <<<"$before" && fail "WINBOOT.SYS started before the install"

# The whole transcript first: a reader that stops early would end tessark by SIGPIPE.
installed=$(printf 'c\nyy' | "$build/tessark" --disk "$image")
grep -q "New boot sector successfully installed" <<<"$installed" || fail "the install did not report success"
checked || fail "qemu-img check finds the image damaged"
qemu-img convert -f "$format" -O raw "$image" after.img
changed=$({ cmp -l demo.img after.img || true; } | awk '{ print int(($1 - 1) / 512) }' | sort -u | tr '\n' ' ')
[ "$changed" = "63 " ] || fail "sectors other than the partition's first changed: $changed"
after=$(boot)
grep -q "WINBOOT.SYS has been started" <<<"$after" || fail "the installed sector did not start WINBOOT.SYS: $after"

restored=$(printf 'c\nyy' | "$build/tessark" --disk "$image" -R)
grep -q "New boot sector successfully installed" <<<"$restored" || fail "the restore did not report success"
checked || fail "qemu-img check finds the restored image damaged"
qemu-img convert -f "$format" -O raw "$image" restored.img
cmp -s restored.img demo.img || fail "the restored disk differs from the original"
echo "$after" | grep "has been started"
echo "$format: install in place, boots from the image, restores: as expected"
