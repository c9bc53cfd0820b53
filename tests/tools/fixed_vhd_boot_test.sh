#!/usr/bin/env bash
# A fixed VHD as qemu-img makes it: build/tessark installs on it in place,
# the footer stays byte for byte (its checksum with it), QEMU boots the VHD
# and the stand-in WINBOOT.SYS starts; -R gives back the image as it was.
# Exit 77 (skipped) without qemu-img.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
command -v qemu-img >/dev/null || { echo "SKIP: qemu-img is missing (Debian: qemu-utils)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

# 520 cylinders of 16 heads and 63 sectors: the size for which a VHD's own
# geometry is the demo disk's, so its partitions (the first 130 cylinders)
# and their BPBs agree with the footer.
qemu-img create -q -f vpc -o subformat=fixed disk.vhd $((520 * 16 * 63 * 512))
"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" demo.img >/dev/null
dd if=demo.img of=disk.vhd conv=notrunc status=none
cp disk.vhd original.vhd
tail -c 512 disk.vhd >footer.before
[ "$(head -c 8 footer.before)" = conectix ] || fail "qemu-img made no VHD footer"

geometry=$("$build/tessark" --disk disk.vhd --show-geometry)
grep -q "geometry: 520 cylinders, 16 heads, 63 sectors per track" <<<"$geometry" || fail "footer geometry: $geometry"
grep -q "found:    from the VHD footer" <<<"$geometry" || fail "geometry source: $geometry"

boot() { "$source_dir/scripts/boot_image.sh" --headless --timeout 120 --build "$build" disk.vhd; }
before=$(boot)
grep -q "WINBOOT.SYS has been started" <<<"$before" && fail "WINBOOT.SYS started before the install"

# The whole transcript first: a reader that stops early would end tessark by SIGPIPE.
installed=$(printf 'c\nyy' | "$build/tessark" --disk disk.vhd)
grep -q "New boot sector successfully installed" <<<"$installed" || fail "the install did not report success"
[ "$(stat -c %s disk.vhd)" -eq "$(stat -c %s original.vhd)" ] || fail "the image changed its size"
cmp -s footer.before <(tail -c 512 disk.vhd) || fail "the footer changed"
changed=$({ cmp -l original.vhd disk.vhd || true; } | awk '{ print int(($1 - 1) / 512) }' | sort -u | tr '\n' ' ')
[ "$changed" = "63 " ] || fail "sectors other than the partition's first changed: $changed"
after=$(boot)
grep -q "WINBOOT.SYS has been started" <<<"$after" || fail "the installed sector did not start WINBOOT.SYS: $after"

restored=$(printf 'c\nyy' | "$build/tessark" --disk disk.vhd -R)
grep -q "New boot sector successfully installed" <<<"$restored" || fail "the restore did not report success"
cmp -s disk.vhd original.vhd || fail "the restored image differs from the original"
echo "$after" | grep "has been started"
echo "fixed VHD: install keeps the footer, boots, restores: as expected"
