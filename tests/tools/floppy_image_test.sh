#!/usr/bin/env bash
# The diskette image is a 1.44 MB FAT12 diskette that holds TESSARK.COM and
# TESSARK.DOC as built.
set -euo pipefail
build=${1:?build folder}
image=$build/tessark-floppy.img
export MTOOLS_SKIP_CHECK=1
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(stat -c %s "$image")" -eq 1474560 ] || fail "not 1,474,560 bytes"
[ "$(dd if="$image" bs=1 skip=54 count=8 status=none)" = "FAT12   " ] || fail "not FAT12"
mdir -b -i "$image" ::/ | grep -qx '::/TESSARK.COM' || fail "no TESSARK.COM: $(mdir -i "$image" ::/)"
copy=$(mktemp)
trap 'rm -f "$copy"' EXIT
for file in TESSARK.COM TESSARK.DOC; do
  mcopy -n -o -i "$image" ::/$file "$copy" || fail "no $file: $(mdir -i "$image" ::/)"
  cmp -s "$copy" "$build/$file" || fail "the diskette's $file is not the one built"
done
echo "diskette image: TESSARK.COM and TESSARK.DOC on a 1.44 MB FAT12 diskette"
