#!/usr/bin/env bash
# Runs a built tree's tests again and again on a machine made slow, to find
# tests that pass only when the machine is idle.
#
#   scripts/load-runs.sh loaded|two-cores RUNS [BUILD_DIR] [-- CTEST_ARGS...]
#
# loaded:    the tests on cores 0-3, 4 at once, beside stress-ng spinning 8
#            workers on the same cores.
# two-cores: the tests on cores 0 and 1, 2 at once.
# LOAD_CORES=4-7 (or 4,5) moves either mode to other cores, so that a loaded
# run and a two-core run can go side by side without sharing a core.
# Each run's ctest output goes to BUILD_DIR/load-runs/MODE-N.log, and a line
# per run (its number, its exit code, the tests that failed) to
# BUILD_DIR/load-runs/MODE.summary. CTEST_ARGS are passed on, e.g.
# `-- -R Spawn --repeat until-fail:20`. Exits non-zero when any run failed.
set -uo pipefail
mode=${1:?loaded or two-cores}
runs=${2:?number of runs}
shift 2
build=build
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  build=$1
  shift
fi
[ "${1:-}" = "--" ] && shift
out="$build/load-runs"
mkdir -p "$out"

case "$mode" in
  loaded) cores=0-3 jobs=4 ;;
  two-cores) cores=0,1 jobs=2 ;;
  *) echo "load-runs: unknown mode $mode" >&2; exit 2 ;;
esac
cores=${LOAD_CORES:-$cores}

stress=""
stop_stress() {
  if [ -n "$stress" ]; then
    kill "$stress" 2>/dev/null
    wait "$stress" 2>/dev/null
    stress=""
  fi
}
trap stop_stress EXIT
trap 'exit 130' INT TERM
if [ "$mode" = loaded ]; then
  taskset -c "$cores" stress-ng --cpu 8 --quiet &
  stress=$!
fi

failed=0
for ((i = 1; i <= runs; i++)); do
  log="$out/$mode-$i.log"
  start=$(date +%s)
  taskset -c "$cores" ctest --test-dir "$build" -j "$jobs" --timeout 900 --output-on-failure "$@" >"$log" 2>&1
  rc=$?
  took=$(($(date +%s) - start))
  failures=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' | sed -E 's/^\s+[0-9]+ - //' |
    tr '\n' ';')
  echo "$mode run $i: exit $rc in ${took}s; failed: ${failures:-none}" | tee -a "$out/$mode.summary"
  [ "$rc" = 0 ] || failed=1
done
exit "$failed"
