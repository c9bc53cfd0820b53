#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the host
# program and tests again under AddressSanitizer and UBSan, the image tests
# once more on a host program built without libnbd; then prints the
# benchmark figures. Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh build -DBUILD_TESTING=ON -DTESSARK_WERROR=ON
# The random fuzz run (label fuzz-long) is left out: a run of the suite gives
# the same result every time.
ctest --test-dir build -j "$(nproc)" --output-on-failure --timeout 300 -LE fuzz-long

# Its folder is not named build/, which also shows that the tests and the
# scripts they call (the boot tests, install_and_boot) stand in any folder.
scripts/setup.sh build-sanitize -DBUILD_TESTING=ON -DTESSARK_WERROR=ON -DTESSARK_SANITIZE=ON
ctest --test-dir build-sanitize -j "$(nproc)" --output-on-failure --timeout 300 -LE fuzz-long

# A host program built without libnbd keeps refusing the images in QEMU's
# formats, and its image tests say so.
cmake -S . -B build-no-qemu -DBUILD_TESTING=ON -DTESSARK_WERROR=ON -DTESSARK_QEMU_FORMATS=OFF >/dev/null
cmake --build build-no-qemu -j "$(nproc)" --target tessark disk_tests
ctest --test-dir build-no-qemu -j "$(nproc)" --output-on-failure --timeout 300 \
  -R 'HostImageFormats|HostQemuFormats|HostQemuCheck|QemuNbdStandIn|BochsImage|EitherHeader'

for figures in scripts/figures_*.sh; do
  [ -e "$figures" ] && bash "$figures" build
done
