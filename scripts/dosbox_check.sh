#!/usr/bin/env bash
# Runs build/TESSARK.COM under Debian's DOSBox on a virtual X display, types
# the given keys (default: x; ! for Enter) once the instruction page shows, and leaves two
# screenshots (before.png, after.png) and the exit code in the output folder.
# A check by eye, not a test: needs dosbox, xvfb, x11-apps, xdotool, python3.
# With DISK=IMAGE:CYLINDERS:HEADS:SECTORS the image is hard disk 0 (a copy;
# DOSBox answers int 13h function 10h with an error, so -HD:n finds no disk).
# Usage: [DISK=...] scripts/dosbox_check.sh [BUILD_DIR] [OUT_DIR] [KEYS]
set -euo pipefail
build=${1:-build}
out=$(realpath -m "${2:-$build/dosbox-check}")
keys=${3:-x}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out/c"
cp "$build/TESSARK.COM" "$out/c/"
cat > "$out/c/RUN.BAT" <<'BAT'
@echo off
TESSARK.COM
if errorlevel 1 goto nonzero
echo EXIT CODE 0> RESULT.TXT
goto end
:nonzero
echo EXIT CODE NOT 0> RESULT.TXT
:end
BAT
mount_disk=
if [ -n "${DISK:-}" ]; then
  IFS=: read -r image cylinders heads sectors <<<"$DISK"
  cp "$image" "$out/disk.img"
  mount_disk="imgmount 2 $out/disk.img -t hdd -fs none -size 512,$sectors,$heads,$cylinders"
fi
cat > "$out/dosbox.conf" <<CONF
[sdl]
output=surface
[cpu]
cycles=fixed 20000
[autoexec]
$mount_disk
mount c $out/c
c:
RUN.BAT
CONF

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display SDL_AUDIODRIVER=dummy
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
dosbox -conf "$out/dosbox.conf" -noconsole >"$out/dosbox.log" 2>&1 &
dosbox=$!
trap 'kill $dosbox $xvfb 2>/dev/null || true' EXIT

# The root window as a PNG, cropped to DOSBox's 640x400 text screen.
shot() {
  xwd -root -silent | python3 -c '
import struct, sys, zlib
d = sys.stdin.buffer.read()
h = struct.unpack(">25I", d[:100])
start, line, step = h[0] + h[19] * 12, h[12], h[11] // 8
rows = b""
for y in range(400):
    row = d[start + y * line: start + y * line + 640 * step]
    rows += b"\0" + b"".join(bytes((row[x + 2], row[x + 1], row[x])) for x in range(0, 640 * step, step))
chunk = lambda t, b: struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b))
sys.stdout.buffer.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 640, 400, 8, 2, 0, 0, 0))
                        + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))' > "$1"
}

window=
for _ in $(seq 100); do window=$(xdotool search --class dosbox 2>/dev/null | head -1) && [ -n "$window" ] && break; sleep 0.1; done
[ -n "$window" ] || { echo "dosbox_check: DOSBox did not open its window (see $out/dosbox.log)" >&2; exit 1; }
sleep 4
shot "$out/before.png"
for key in $(echo "$keys" | sed 's/./& /g; s/!/Return/g'); do
  xdotool key --window "$window" "$key" 2>/dev/null
  sleep 1
done
sleep 3
shot "$out/after.png"
cat "$out/c/RESULT.TXT" 2>/dev/null || echo "no result: the program has not ended"
echo "screenshots: $out/before.png $out/after.png"
