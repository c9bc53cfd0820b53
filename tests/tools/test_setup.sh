# What a tools test starts with, sourced with the build folder as its
# argument: $build and $source_dir as absolute paths, a $work folder removed
# at the end, and fail.
build=$(cd "${1:?build folder}" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
