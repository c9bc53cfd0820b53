# What every terminal test starts with, sourced with the build folder as
# its argument: a UTF-8 locale unless the test asks for another, $build,
# $source_dir, a $work folder removed at the end, fail, and the tmux
# helpers.
export LC_ALL=C.UTF-8
build=$(cd "${1:?build folder}" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$source_dir/tests/terminal/tmux_run.sh"
