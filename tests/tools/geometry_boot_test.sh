#!/usr/bin/env bash
# The geometry warning tells the truth: on a PC whose BIOS addresses the
# demo disk as 16 heads and 63 sectors per track, a partition whose BPB
# says 32 sectors per track is warned about; installed anyway (Y), its new
# loader reads the wrong sectors and WINBOOT.SYS does not start. The same
# disk with the BPB as mkfs.fat made it is installed without the warning
# and boots WINBOOT.SYS.
set -euo pipefail
. "$(dirname "$0")/test_setup.sh" "$@"

"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/fits.img" >/dev/null
cp "$work/fits.img" "$work/mismatch.img"
# Partition 0 starts at sector 63; its BPB's sectors per track (offset 18h,
# a word) become 32.
printf '\x20\x00' | dd of="$work/mismatch.img" bs=1 seek=$((63 * 512 + 0x18)) conv=notrunc status=none

boot() { "$source_dir/scripts/boot_image.sh" --headless --timeout 120 --build "$build" --geometry 16/63 "$1"; }
warning="The boot sector does not describe this disk as the PC sees it !"

cd "$work"
# The whole transcript first: a reader that stops early would end tessark by SIGPIPE.
# Keys: C, Enter for the proposed partition, Y to proceed, Y to the
# geometry question, Y to the last one.
installed=$(printf 'c\nyyy' | "$build/tessark" --disk mismatch.img --geometry 16/63)
grep -qF "$warning" <<<"$installed" || fail "no geometry warning: $installed"
grep -qF "Boot sector   : 16 heads, 32 sectors per track, start 63" <<<"$installed" || fail "the BPB's row: $installed"
grep -qF "Hard disk     : 16 heads, 63 sectors per track, start 63" <<<"$installed" || fail "the disk's row: $installed"
grep -qF "The PC may not boot !   -> Yes" <<<"$installed" || fail "the geometry question was not answered Y: $installed"
grep -qF "New boot sector successfully installed" <<<"$installed" || fail "the install did not report success: $installed"
mismatched=$(boot mismatch.img)
grep -q "WINBOOT.SYS has been started" <<<"$mismatched" && fail "WINBOOT.SYS started from a BPB the warning said would not boot"
grep -Eq "Ungueltiges System|E/A-Fehler" <<<"$mismatched" || fail "the loader did not stop with its message: $mismatched"

rm -f BOOTSEC.ORI
installed=$(printf 'c\nyy' | "$build/tessark" --disk fits.img --geometry 16/63)
grep -qF "$warning" <<<"$installed" && fail "a BPB that fits the disk drew the geometry warning: $installed"
grep -qF "New boot sector successfully installed" <<<"$installed" || fail "the install did not report success: $installed"
fits=$(boot fits.img)
grep -q "WINBOOT.SYS has been started" <<<"$fits" || fail "the installed sector did not start WINBOOT.SYS: $fits"
echo "a BPB of 16/32 on a 16/63 disk: warned, and it does not boot; one of 16/63: no warning, and it boots"
