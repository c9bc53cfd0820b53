#!/usr/bin/env bash
# Sets up and builds only what the demo needs (no QEMU, unicorn or
# GoogleTest), makes the demo disk build/demo.img if it is missing, and
# starts the dialogue on it. It runs in build/, so BOOTSEC.ORI is saved
# there, beside the image. Arguments go to the program (for example -R).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --demo build
[ -f build/demo.img ] || tools/make_demo_disk.sh build/demo_parts build/demo.img
cd build
exec ./tessark --disk demo.img "$@"
