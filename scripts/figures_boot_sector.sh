#!/usr/bin/env bash
# Figures of the boot sector template: the loader's size against its 320
# bytes, and for each boot case the int 13h calls the installed loader makes
# (from the emulated PC). Usage: scripts/figures_boot_sector.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

# The loader ends where the padding before the message table begins.
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
nasm -f bin -o /dev/null -l "$listing" src/bootsector/boot_template.asm
end=$(awk '/times +180h-\(\$-\$\$\)/ { print $2; exit }' "$listing")
used=$(( 16#$end - 16#40 ))
echo "boot sector loader: $used of 320 bytes (40h-$(printf '%Xh' $(( 16#$end - 1 )))), $(( 320 - used )) spare"
echo "TEMPLATE.BIN: $(stat -c %s "$build/TEMPLATE.BIN") bytes"
echo
echo "int 13h calls per boot case (one sector per call):"
"$build/boot_figures"
