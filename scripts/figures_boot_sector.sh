#!/usr/bin/env bash
# Figures of the boot sector template: the loader's size against its 320
# bytes, and for each boot case the int 13h calls the installed loader makes
# (from the emulated PC). Usage: scripts/figures_boot_sector.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

# The loader ends at its label LoaderEnd, as nasm counts it (a full loader
# leaves no padding to find in a listing).
measure=$(mktemp --suffix=.asm)
trap 'rm -f "$measure"' EXIT
sed 's/^LoaderEnd:$/&\n%assign loader_end LoaderEnd - $$\n%warning LOADER_END=loader_end=/' \
    src/bootsector/boot_template.asm >"$measure"
end=$(nasm -f bin -o /dev/null "$measure" 2>&1 | sed -n 's/.*LOADER_END=\([0-9]*\)=.*/\1/p' | head -n 1)
[[ -n $end ]] || { echo "cannot measure the loader" >&2; exit 1; }
used=$(( end - 16#40 ))
echo "boot sector loader: $used of 320 bytes (40h-$(printf '%Xh' $(( end - 1 )))), $(( 320 - used )) spare"
echo "TEMPLATE.BIN: $(stat -c %s "$build/TEMPLATE.BIN") bytes"
echo
echo "int 13h calls per boot case (one sector per call):"
"$build/boot_figures"
