#!/usr/bin/env bash
# The test suite's wall time on 15 jobs, and its slowest tests. Prints
# figures; checks nothing (a failing test is reported, not hidden).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
jobs=${TESSARK_FIGURE_JOBS:-15}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

echo "== the test suite (ctest -j $jobs in $build)"
start=$(date +%s.%N)
status=0
# Without the random fuzz run (label fuzz-long): the suite as scripts/test.sh runs it.
ctest --test-dir "$build" -j "$jobs" --timeout 300 -LE fuzz-long >"$log" 2>&1 || status=$?
end=$(date +%s.%N)
printf '   wall time: %.2f s for %s tests\n' "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" \
  "$(sed -n 's/.* tests passed, [0-9]* tests failed out of \([0-9]*\)/\1/p' "$log")"
if [ $status -ne 0 ]; then
  echo "   failed:"
  sed -n 's/^[0-9 ]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*\*\*\*\(Failed\|Timeout\|Exception\).*/     \1/p' "$log"
fi
echo "   slowest:"
sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\).* \([0-9.]*\) sec$/\2 \1/p' "$log" |
  sort -rn | sed -n 1,5p | while read -r seconds name; do printf '     %6.2f s  %s\n' "$seconds" "$name"; done
