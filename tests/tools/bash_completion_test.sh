#!/usr/bin/env bash
# The bash completion as bash calls it (COMP_LINE and COMP_POINT set, the
# function's COMPREPLY read back): a table of command lines and the words
# offered; and its host options are exactly those tessark --help lists.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch disk.img disk.vhd other.img
mkdir images
source "$source_dir/completion/tessark"
failures=0

offered() {
  COMP_LINE=$1 COMP_POINT=${#1}
  COMPREPLY=()
  _tessark
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
check() {  # line, expected words in sorted order
  local got
  got=$(offered "$1")
  if [ "$got" != "$2" ]; then
    echo "FAIL: [$1] offers [$got], not [$2]" >&2
    failures=$((failures + 1))
  fi
}

check "tessark --d"                 "--disk --disk= --dry-run"
check "tessark --disk di"           "disk.img disk.vhd"
check "tessark --disk=di"           "disk.img disk.vhd"        # bash replaces only what follows "="
check "tessark --disk i"            "images"
check "tessark --li"                "--list"
check "tessark --disk d.img --ch"   "--check"
check "tessark --check --j"        "--json"
check "tessark --sh"                "--show-geometry"
check "tessark --geometry 1"        "128/63 16/63"
check "tessark --geometry=2"        "255/63"
check "tessark --disk d.img -"      "-HD: -N -NORESET -P -R"
check "tessark --disk d.img -NO"    "-NORESET"
check "tessark --disk d.img -HD:"   "0"                         # the disks named
check "tessark --disk=a --disk b -HD:" "0 1"                    # bash replaces only what follows ":"
check "tessark -HD:"                "0 1 2 3 4 5 6 7 8 9"       # no disk named yet
check "tessark --disk a --disk b /hd:1" "1"
check "tessark --disk a -- --disk b -HD:" "0"                   # after -- no --disk names a disk
check "tessark --disk a -- -HD:"    "0"
check "tessark --disk a -HD:0 -HD:x" ""
check "tessark --disk a --disk b --hard-disk " "0 1"
check "tessark --disk a --hard-disk=" "0"
check "tessark --geometry 6"        "64/32 64/63"
check "tessark --re"                "--restore --restore-anyway"
check "tessark --no"                "--no-backup --no-reset"
check "tessark --ha"                "--hard-disk --hard-disk="
check "tessark --disk d.img -- --"  ""                          # no host option after --
check "tessark --disk d.img -- -R"  "-R"
check "tessark -R --disk d.img --dr" "--dry-run"               # options anywhere
check "tessark H"                   "HELP"
check "tessark --ye"                "--yes"
check "tessark --yes --o"           "--overwrite-backup"
check "tessark --yes --partition "  "0 1 2 3"
check "tessark --partition=2"       "2"
check "tessark --backup i"          "images"
check "tessark --backup=di"         "disk.img disk.vhd"

# The completion's host options against the help text's (a long name of a
# program switch stands after the switch).
help_options=$("$build/tessark" --help | grep -oE '^  (-[A-Z:n]+, )?--[a-z-]+' | sed 's/^.* //' | sort -u | tr '\n' ' ')
completed=$(offered "tessark --" | tr ' ' '\n' | grep -vE '=$|^--$' | sort -u | tr '\n' ' ')
if [ "$help_options" != "$completed" ]; then
  echo "FAIL: tessark --help lists [$help_options], the completion offers [$completed]" >&2
  failures=$((failures + 1))
fi
[ $failures -eq 0 ] || exit 1
echo "bash completion: as expected"
