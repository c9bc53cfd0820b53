#!/usr/bin/env bash
# The zsh completion as zsh runs it: an interactive zsh -f in a pseudo
# terminal loads it with compinit and completes each command line of a
# table on Tab; the words its completion functions add (caught at zsh's own
# compadd, filtered by the word on the line) against the words expected;
# and its host options are exactly those tessark --help lists.
# Exit 77 (skipped) without zsh.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
command -v zsh >/dev/null || { echo "SKIP: zsh is missing (Debian: zsh)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch disk.img disk.vhd other.img
mkdir images

cat > driver.zsh <<'EOF'
# zsh -f driver.zsh COMPLETION_DIR: each line on standard input is a command
# line; prints the words zsh offers for it, sorted, on one line.
zmodload zsh/zpty zsh/zselect
hits=$PWD/hits done_file=$PWD/done
zpty -b comp zsh -f -i
zpty -w comp "PS1=''; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -d $PWD/zcompdump"
# The real compadd with -A fills an array with what it would add.
zpty -w comp "compadd() { if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd \"\$@\"; return; fi;
  local -a __hits; local -A __o; zparseopts -A __o -E P: p:; builtin compadd -A __hits \"\$@\"; local h;
  for h in \$__hits; do print -r -- \"\$IPREFIX\${__o[-P]}\${__o[-p]}\$h\" >> ${(q)hits}; done; }"
zpty -w comp "__done() { print -r -- done > ${(q)done_file}; BUFFER=''; }; zle -N __done; bindkey '^T' __done;
  bindkey '^I' complete-word"
while IFS= read -r line; do
  : > $hits
  rm -f $done_file
  zpty -w -n comp "$line"$'\t\x14'
  integer deadline=$(( SECONDS + 60 ))
  while [[ ! -e $done_file ]]; do
    (( SECONDS < deadline )) || { print -u2 "zsh did not complete [$line] within 60 s"; exit 1; }
    zpty -r -t comp junk || zselect -t 2
  done
  print -r -- ${(j: :)${(ou)${(f)"$(<$hits)"}}}
done
zpty -d comp
EOF

lines=() expected=()
check() { lines+=("$1"); expected+=("$2"); }  # line, expected words in sorted order
check "tessark --d"                 "--disk --dry-run"
check "tessark --disk di"           "disk.img disk.vhd"
check "tessark --disk=di"           "--disk=disk.img --disk=disk.vhd"
check "tessark --disk i"            "images"
check "tessark --li"                "--list"
check "tessark --disk d.img --ch"   "--check"
check "tessark --check --j"         "--json"
check "tessark --geometry 1"        "128/63 16/63"
check "tessark --geometry=6"        "--geometry=64/32 --geometry=64/63"
check "tessark --disk d.img -"      "-HD: -N -NORESET -P -R"
check "tessark --disk d.img -HD:"   "-HD:0"
check "tessark --disk=a --disk b -HD:" "-HD:0 -HD:1"
check "tessark -HD:"                "-HD:0 -HD:1 -HD:2 -HD:3 -HD:4 -HD:5 -HD:6 -HD:7 -HD:8 -HD:9"
check "tessark --disk a --disk b /hd:1" "/hd:1"
check "tessark --disk a -- --disk b -HD:" "-HD:0"
check "tessark --disk d.img -- --"  ""
check "tessark --disk d.img -- -R"  "-R"
check "tessark H"                   "HELP"
check "tessark --yes --partition "  "0 1 2 3"
check "tessark --partition=2"       "--partition=2"
check "tessark --disk a --disk b --hard-disk " "0 1"
check "tessark --disk a --hard-disk=" "--hard-disk=0"
check "tessark --re"                "--restore --restore-anyway"
check "tessark --no"                "--no-backup --no-reset"
check "tessark --backup=di"         "--backup=disk.img --backup=disk.vhd"

offered=$(printf '%s\n' "${lines[@]}" "tessark --" | zsh -f driver.zsh "$source_dir/completion")
mapfile -t got <<<"$offered"
failures=0
for i in "${!lines[@]}"; do
  if [ "${got[i]:-}" != "${expected[i]}" ]; then
    echo "FAIL: [${lines[i]}] offers [${got[i]:-}], not [${expected[i]}]" >&2
    failures=$((failures + 1))
  fi
done

# The completion's host options against the help text's.
help_options=$("$build/tessark" --help | grep -oE '^  (-[A-Z:n]+, )?--[a-z-]+' | sed 's/^.* //' | sort -u | tr '\n' ' ')
completed=$(tr ' ' '\n' <<<"${got[${#lines[@]}]:-}" | grep -vE '^--$' | sort -u | tr '\n' ' ')
if [ "$help_options" != "$completed" ]; then
  echo "FAIL: tessark --help lists [$help_options], the completion offers [$completed]" >&2
  failures=$((failures + 1))
fi
[ $failures -eq 0 ] || exit 1
echo "zsh completion: as expected"
