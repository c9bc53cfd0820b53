#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only those
# missing), then configures and builds into build/ (or the folder given).
#   setup.sh [DIR] [CMAKE OPTIONS...]          everything, tests included
#   setup.sh --demo [DIR]                      only what the demo needs: the
#       program and the demo disk's parts, no test tools (a new build folder
#       is configured with BUILD_TESTING=OFF)
set -euo pipefail
cd "$(dirname "$0")/.."

demo=no
[ "${1:-}" = --demo ] && { demo=yes; shift; }
packages=(g++ cmake make pkg-config libncurses-dev libnbd-dev nlohmann-json3-dev nasm dosfstools mtools)
[ $demo = yes ] || packages+=(libgtest-dev qemu-system-x86 bochsbios vgabios qemu-utils libunicorn-dev strace
                                 tmux valgrind clang libclang-rt-dev bximage fdisk zsh)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=${1:-build}
shift || true
if [ $demo = yes ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target tessark demo_parts
  exit
fi
# With the tests, also in a folder that the demo configured without them.
cmake -S . -B "$build" -DBUILD_TESTING=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
