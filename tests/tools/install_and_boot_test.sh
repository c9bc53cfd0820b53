#!/usr/bin/env bash
# End to end on a disk made with mkfs.fat: build/tessark installs the new
# boot sector, QEMU boots it and the stand-in WINBOOT.SYS starts; after -R
# the partition's own sector is back and boots as it did before.
set -euo pipefail
. "$(dirname "$0")/test_setup.sh" "$@"

"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null
cp "$work/demo.img" "$work/original.img"
boot() { "$source_dir/scripts/boot_image.sh" --headless --timeout 120 --build "$build" "$work/demo.img"; }

before=$(boot)
grep -q "WINBOOT.SYS has been started" <<<"$before" && fail "WINBOOT.SYS started before the install"

cd "$work"
# The whole transcript first: a reader that stops early would end tessark by SIGPIPE.
installed=$(printf 'c\nyy' | "$build/tessark" --disk demo.img)
grep -q "New boot sector successfully installed" <<<"$installed" || fail "the install did not report success"
[ "$(stat -c %s BOOTSEC.ORI)" -eq 514 ] || fail "no 514-byte BOOTSEC.ORI"
cmp -s <(head -c 512 BOOTSEC.ORI) <(dd if=original.img bs=512 skip=63 count=1 status=none) ||
  fail "BOOTSEC.ORI does not hold the old sector"
after=$(boot)
grep -q "WINBOOT.SYS has been started" <<<"$after" || fail "the installed sector did not start WINBOOT.SYS: $after"

restored=$(printf 'c\nyy' | "$build/tessark" --disk demo.img -R)
grep -q "New boot sector successfully installed" <<<"$restored" || fail "the restore did not report success"
cmp -s demo.img original.img || fail "the restored disk differs from the original"
[ "$(boot)" = "$before" ] || fail "the restored sector does not boot as before"
echo "install, boot and restore: as expected"
