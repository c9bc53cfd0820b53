#!/usr/bin/env bash
# Sets up and builds, then starts the dialogue on the project's demo disk.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh build
exec build/tessark "$@"
