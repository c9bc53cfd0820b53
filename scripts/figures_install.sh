#!/usr/bin/env bash
# Figures for a scripted full install on the demo disk with build/tessark:
# sector reads and writes (the dialogue needs the MBR, one probe per
# non-empty partition, the chosen sector and one write), fsync calls and
# CPU time. Prints figures; checks nothing.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null
cd "$work"

echo "== scripted install on the demo disk (build/tessark)"
TIMEFORMAT='   cpu time: %3U s user, %3S s system; %3R s elapsed'
cpu=$( { time (printf 'c\nyy' | "$build/tessark" --disk demo.img >/dev/null 2>&1); } 2>&1 )
echo "$cpu"
if command -v strace >/dev/null; then
  "$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null
  rm -f BOOTSEC.ORI
  printf 'c\nyy' | strace -f -o trace.log -e trace=openat,pread64,pwrite64,fsync "$build/tessark" --disk demo.img >/dev/null
  image_fd=$(sed -n 's/.*openat(.*"demo.img".* = \([0-9]*\)$/\1/p' trace.log | sed -n 1p)
  echo "   sector reads of the image:  $(grep -c "pread64($image_fd, .*, 512, " trace.log) (one of them to work out the geometry)"
  echo "   sector writes of the image: $(grep -c "pwrite64($image_fd, " trace.log)"
  echo "   fsync calls:                $(grep -c 'fsync(' trace.log) (the image after its write; BOOTSEC.ORI and its folder)"
else
  echo "   (install strace for the read, write and fsync counts)"
fi
echo
"$build/install_figures"
