#!/usr/bin/env bash
# The demo disk as a qcow2 image: build/tessark installs on it in place
# through qemu-nbd, QEMU boots the qcow2 itself and the stand-in
# WINBOOT.SYS starts; only the partition's first sector changed, qemu-img
# check finds the image sound, and -R gives back the disk as it was.
# Exit 77 (skipped) without qemu-img, qemu-nbd or libnbd.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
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
qemu-img convert -f raw -O qcow2 demo.img disk.qcow2
geometry=$("$build/tessark" --disk disk.qcow2 --show-geometry 2>&1) || {
  grep -q "libnbd0" <<<"$geometry" && { echo "SKIP: libnbd is missing (Debian: libnbd0)"; exit 77; }
  fail "tessark cannot read the qcow2: $geometry"
}
grep -q "geometry: 130 cylinders, 16 heads, 63 sectors per track" <<<"$geometry" || fail "geometry: $geometry"

boot() { "$source_dir/scripts/boot_image.sh" --headless --timeout 120 --build "$build" --format qcow2 disk.qcow2; }
before=$(boot)
grep -q "WINBOOT.SYS has been started" <<<"$before" && fail "WINBOOT.SYS started before the install"

# The whole transcript first: a reader that stops early would end tessark by SIGPIPE.
installed=$(printf 'c\nyy' | "$build/tessark" --disk disk.qcow2)
grep -q "New boot sector successfully installed" <<<"$installed" || fail "the install did not report success"
qemu-img check -q disk.qcow2 || fail "qemu-img check finds the image damaged"
qemu-img convert -f qcow2 -O raw disk.qcow2 after.img
changed=$({ cmp -l demo.img after.img || true; } | awk '{ print int(($1 - 1) / 512) }' | sort -u | tr '\n' ' ')
[ "$changed" = "63 " ] || fail "sectors other than the partition's first changed: $changed"
after=$(boot)
grep -q "WINBOOT.SYS has been started" <<<"$after" || fail "the installed sector did not start WINBOOT.SYS: $after"

restored=$(printf 'c\nyy' | "$build/tessark" --disk disk.qcow2 -R)
grep -q "New boot sector successfully installed" <<<"$restored" || fail "the restore did not report success"
qemu-img convert -f qcow2 -O raw disk.qcow2 restored.img
cmp -s restored.img demo.img || fail "the restored disk differs from the original"
echo "$after" | grep "has been started"
echo "qcow2: install in place, boots from the qcow2, restores: as expected"
