#!/usr/bin/env bash
# TESSARK.DOC as built is a DOS text file that TYPE and MORE show as it
# reads: code page 437 (it decodes back to its UTF-8 source), CR LF after
# every line and nowhere else, at most 79 columns, no tabs or other control
# bytes. It names what the program's screens and boot sector point to.
set -euo pipefail
build=${1:?build folder}
source=${2:?TESSARK.txt}
doc=$build/TESSARK.DOC
export LC_ALL=C
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -s "$doc" ] || fail "no $doc"

[ "$(tail -c 2 "$doc" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "the last line does not end with CR LF"
lines=$(wc -l < "$doc")
[ "$(grep -c $'\r$' "$doc")" -eq "$lines" ] || fail "not every line ends with CR LF ($lines lines)"
if sed 's/\r$//' "$doc" | grep -n $'\r' >/dev/null; then fail "a CR inside a line"; fi
wide=$(sed 's/\r$//' "$doc" | awk 'length > 79 { print NR ": " length " columns" }')
[ -z "$wide" ] || fail "lines wider than 79 columns: $wide"
control=$(sed 's/\r$//' "$doc" | grep -n '[[:cntrl:]]' | head -3 || true)
[ -z "$control" ] || fail "tabs or control bytes: $control"
iconv -f CP437 -t UTF-8 "$doc" | sed 's/\r$//' | cmp -s - "$source" ||
  fail "TESSARK.DOC does not decode from code page 437 to its source $source"

# The boot sector's messages, as the template holds them.
while read -r message; do
  grep -qF -- "$message" "$doc" || fail "the boot message \"$message\" is not explained"
done < <(tr -c '[:print:]' '\n' < "$build/TEMPLATE.BIN" | grep -E '^[A-Za-z/ -]{10,}$' | grep '[a-z]' | sed 's/ *$//')
for word in -N -R -HD:n -NORESET -P BOOTSEC.ORI WINBOOT.SYS IO.DOS MSDOS.DOS COMMAND.DOS \
            BootMulti=1 "Previous version of MS-DOS" "Overwrite ?" "Continue anyway ?" \
            "The PC may not boot !"; do
  grep -qF -- "$word" "$doc" || fail "nothing about $word"
done
echo "TESSARK.DOC: $lines lines of code page 437 with CR LF, at most 79 columns"
