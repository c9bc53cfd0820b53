#!/usr/bin/env bash
# Prints TESSARK.COM's size and how it fills its 64 KiB segment, then what
# takes the room: each source file's code, constants and data.
# Usage: scripts/figures_com_size.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
com=$build/TESSARK.COM
elf=$com.elf
map=$com.map
for file in "$com" "$elf" "$map"; do
  [ -e "$file" ] || { echo "figures_com_size: $file is missing; build first" >&2; exit 1; }
done

bytes=$(stat -c %s "$com")
section() { size -A "$elf" | awk -v name="$1" '$1 == name { print $2 + 0; found = 1 } END { if (!found) print 0 }'; }
code=$(section .text)
constants=$(section .rodata)
data=$(section .data)
bss=$(section .bss)
stack=$(section .stack)
psp=256
free=$((65536 - psp - code - constants - data - bss - stack))
share() { awk -v part="$1" -v whole="$2" 'BEGIN { printf "%5.1f%%", 100 * part / whole }'; }

echo "TESSARK.COM: $bytes bytes, $(share "$bytes" 16384) of its 16 KiB budget, $(share "$bytes" 32768) of the 32 KiB limit"
echo "The 64 KiB segment:"
printf '  %-28s %6d bytes %s\n' "PSP" "$psp" "$(share $psp 65536)" \
  "code (.text)" "$code" "$(share "$code" 65536)" \
  "texts and constants (.rodata)" "$constants" "$(share "$constants" 65536)" \
  "data (.data, the template)" "$data" "$(share "$data" 65536)" \
  "bss (sector buffers, state)" "$bss" "$(share "$bss" 65536)" \
  "stack" "$stack" "$(share "$stack" 65536)" \
  "free" "$free" "$(share "$free" 65536)"

# The program is optimised as a whole at link time, so object files no longer
# tell where the bytes come from; the line table does, inlined code included.
# Code by source file, from the debugging information in the ELF file; the
# assembly sources (no line table) from the linker map.
echo "Code by source file (bytes; the texts and constants are counted as a whole above):"
{
  objdump --dwarf=decodedline "$elf" 2>/dev/null | awk '
    function hex(text,   value, i) {
      value = 0; text = tolower(text); sub(/^0x/, "", text)
      for (i = 1; i <= length(text); ++i) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
      return value
    }
    /^\/.*:$/ { path = substr($0, 1, length($0) - 1); sub(/.*\/src\//, "", path); next }
    NF >= 3 && $3 ~ /^0x/ && path != "" { rows++; address[rows] = hex($3); source[rows] = path }
    END {
      # a row covers the bytes up to the next row of its sequence
      for (i = 1; i < rows; ++i)
        if (address[i + 1] > address[i]) code[source[i]] += address[i + 1] - address[i]
      for (file in code) printf "  %-36s %6d\n", file, code[file]
    }'
  awk '
    function hex(text,   value, i) {
      value = 0; text = tolower(text); sub(/^0x/, "", text)
      for (i = 1; i <= length(text); ++i) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
      return value
    }
    /^ \.(entry|text)/ && $NF ~ /\.o$/ && $NF !~ /ltrans/ {
      file = $NF; sub(/.*\//, "", file); sub(/\.o$/, "", file)
      if (NF >= 4) code[file] += hex($3)
    }
    END { for (file in code) if (code[file] > 0) printf "  %-36s %6d\n", "platform/dos/" file ".S", code[file] }' "$map"
} | sort -k2 -n -r
