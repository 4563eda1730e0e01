#!/usr/bin/env bash
# The property run of the line's atomic changeover, long: eight emulated
# stations changed over RUNS times (default 1000) with faults drawn at
# random; prints the seed, the faults and signals drawn, and the time.
# Usage: bench/whole-property.sh [BUILD_DIR] [RUNS] [SEED]
set -eu
build=${1:-build}
export ZZ_WHOLE_RUNS=${2:-1000}
[ -n "${3:-}" ] && export ZZ_WHOLE_SEED=$3
export QTEST_FUNCTION_TIMEOUT=86400000
start=$(date +%s)
QT_QPA_PLATFORM=offscreen "$build/tests/tst_whole" property -maxwarnings 0 | grep -E "QINFO|PASS|FAIL|Loc|Totals"
echo "time: $(( $(date +%s) - start )) s"
