#!/usr/bin/env bash
# The demo disk has the partitions and files it promises, and the dialogue
# proposes its OSR2 partition.
set -euo pipefail
build=${1:?build folder}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null
image=$work/demo.img
export MTOOLS_SKIP_CHECK=1

[ "$(stat -c %s "$image")" -eq $((130 * 16 * 63 * 512)) ] || fail "the image is not 130 x 16 x 63 sectors"
[ "$(od -An -tx1 -j510 -N2 "$image" | tr -d ' ')" = 55aa ] || fail "no MBR signature"
oem() { dd if="$image" bs=1 skip=$(($1 * 512 + 3)) count=8 status=none; }
fs() { dd if="$image" bs=1 skip=$(($1 * 512 + 54)) count=8 status=none; }
[ "$(oem 63)" = MSWIN4.1 ] || fail "partition 0's OEM name is '$(oem 63)'"
[ "$(fs 63)" = "FAT16   " ] || fail "partition 0's file system is '$(fs 63)'"
[ "$(oem 80640)" = MSDOS5.0 ] || fail "partition 1's OEM name is '$(oem 80640)'"

root0=$(mdir -b -i "$image@@$((63 * 512))" ::/)
grep -q '^::/WINBOOT.SYS$' <<<"$root0" || fail "no WINBOOT.SYS on partition 0: $root0"
grep -q '^::/IO.SYS$' <<<"$root0" || fail "no IO.SYS on partition 0: $root0"
grep -q '^::/IO.SYS$' <<<"$(mdir -b -i "$image@@$((80640 * 512))" ::/)" || fail "no IO.SYS on partition 1"

table=$(cd "$work" && printf 'c\033' | "$build/tessark" --disk demo.img)
grep -qF '│     0     │ YES  │ BIGDOS │    1 │    0 │    1   │ MSWIN4.1 │  <- use' <<<"$table" || fail "partition 0 is not proposed: $table"
grep -qF '│     1     │ NO   │ BIGDOS │    0 │   80 │    1   │ MSDOS5.0 │' <<<"$table" || fail "partition 1 row: $table"
grep -qF '│     2     │ NO   │ -NONE- │    0 │    0 │    0   │          │' <<<"$table" || fail "partition 2 is not empty"
echo "demo disk: partitions, names and files as promised"
