#!/usr/bin/env bash
# Figures for QEMU's own check (qemu-img check) that an install through
# qemu-nbd asks first: on a 20 GB image with 2 GB written behind the demo
# disk, as qcow2 (its usual 64 KiB clusters, and 4 KiB), and as VDI, the
# check's time beside a one-sector write and flush with qemu-io, and a
# scripted install with build/tessark with and without the check. Minima
# of several runs: the machine is shared. Prints figures; checks nothing.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
runs=${TESSARK_FIGURE_RUNS:-7}
echo "== QEMU's check before an install through qemu-nbd (20 GB images, 2 GB written; minima of $runs runs)"
for tool in qemu-img qemu-io qemu-nbd; do
  command -v "$tool" >/dev/null || { echo "   (install qemu-utils for the figures: $tool is missing)"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" demo.img >/dev/null
# The partition's own boot sector: qemu-io writes it where it is, so the
# disk stays the one tessark installs on.
dd if=demo.img of=sector.bin bs=512 skip=63 count=1 status=none

# The least wall time of $runs runs of a command, in microseconds.
least() {
  local best= start took i
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    took=$((($(date +%s%N) - start) / 1000))
    [ -z "$best" ] || [ "$took" -lt "$best" ] && best=$took
    [ -z "${untimed:-}" ] || $untimed "${@: -1}"
  done
  echo "$best"
}
# An install on a fresh backup; `least` puts the old sector back after
# each, untimed, so that every run is a first install.
install() { rm -f BOOTSEC.ORI && "$build/tessark" --disk "$1" --yes; }
install_unchecked() { TESSARK_QEMU_IMG=/nonexistent/qemu-img install "$@"; }
put_back() { "$build/tessark" --disk "$1" --yes -R >/dev/null 2>&1; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
times() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

for sample in "qcow2" "qcow2 cluster_size=4096" "vdi"; do
  format=${sample%% *}
  options=""
  [ "$sample" = "$format" ] || options="-o ${sample#* }"
  image=disk.$format
  rm -f "$image"
  # shellcheck disable=SC2086
  qemu-img create -q -f "$format" $options "$image" 20G
  qemu-img convert -n -f raw -O "$format" demo.img "$image"
  qemu-io -f "$format" -c 'write -P 1 1G 1G' -c 'write -P 1 2G 1G' "$image" >/dev/null
  check=$(least qemu-img check --output=json -f "$format" "$image")
  write=$(least qemu-io -f "$format" -c 'write -s sector.bin 32256 512' -c flush "$image")
  checked=$(untimed=put_back least install "$image")
  unchecked=$(untimed=put_back least install_unchecked "$image")
  echo "   $sample ($(du -m "$image" | cut -f1) MB in the file):"
  echo "     qemu-img check:              $(ms "$check") ($(times "$check" "$write") x the qemu-io write)"
  echo "     qemu-io write of one sector: $(ms "$write")"
  echo "     install with the check:      $(ms "$checked") ($(times "$checked" "$write") x the qemu-io write)"
  echo "     install without it:          $(ms "$unchecked")"
  rm -f "$image"
done
