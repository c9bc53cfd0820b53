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

echo "TESSARK.COM: $bytes bytes, $(share "$bytes" 32768) of its 32 KiB budget"
echo "The 64 KiB segment:"
printf '  %-28s %6d bytes %s\n' "PSP" "$psp" "$(share $psp 65536)" \
  "code (.text)" "$code" "$(share "$code" 65536)" \
  "texts and constants (.rodata)" "$constants" "$(share "$constants" 65536)" \
  "data (.data, the template)" "$data" "$(share "$data" 65536)" \
  "bss (sector buffers, state)" "$bss" "$(share "$bss" 65536)" \
  "stack" "$stack" "$(share "$stack" 65536)" \
  "free" "$free" "$(share "$free" 65536)"

# Input sections per object file, from the linker map: name, address, size, file.
echo "By source file (code + constants + data, bytes):"
awk '
  function hex(text,   value, i) {
    value = 0; text = tolower(text); sub(/^0x/, "", text)
    for (i = 1; i <= length(text); ++i) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    return value
  }
  /^ \.(entry|text|rodata|data)[. ]/ || /^ \.(entry|text|rodata|data)$/ {
    section = $1
    if (NF == 1) { getline; address = $1; size = $2; file = $3 } else { size = $3; file = $4 }
    kind = section ~ /^\.(text|entry)/ ? "code" : section ~ /^\.rodata/ ? "constants" : "data"
    if (file ~ /\(.*\)$/) { sub(/.*\(/, "", file); sub(/\)$/, "", file) } else { sub(/.*\//, "", file) }
    sub(/\.o$/, "", file); sub(/\.cpp$/, "", file)
    amount = hex(size)
    if (amount == 0) next
    total[file] += amount; part[file, kind] += amount
  }
  END {
    for (file in total)
      printf "  %-26s %6d  (code %5d, constants %5d, data %4d)\n", file, total[file],
             part[file, "code"], part[file, "constants"], part[file, "data"]
  }' "$map" | sort -k2 -n -r
