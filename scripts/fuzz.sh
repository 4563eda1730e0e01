#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ (or $FUZZ_BUILD_DIR) and runs
# each for the given time:
#   scripts/fuzz.sh all 60            every target, 60 seconds each
#   scripts/fuzz.sh fuzz_kqd 600      one target
# Inputs that find new paths go to build-fuzz/fuzz-work/<target>/ (not into
# the repository's seed corpus); a crash is written to
# build-fuzz/fuzz-crashes/ and fails the run. To keep a crash: fix the code,
# copy the input to tests/fuzz/corpus/<target>/ and add a test for it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-all}
seconds=${2:-60}
all=(fuzz_kqd fuzz_readreply fuzz_iostatus fuzz_simcommand fuzz_telnet fuzz_kqctlargs fuzz_plan)
if [ "$which" = all ]; then
    targets=("${all[@]}")
else
    targets=("$which")
fi
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
# clang, its libFuzzer and sanitizer run-time, and llvm-symbolizer for the
# stack traces of a crash.
"$root/scripts/setup-deps.sh" clang libclang-rt-14-dev llvm
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DZZ_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$build/fuzz-crashes"
for t in "${targets[@]}"; do
    work=$build/fuzz-work/$t
    mkdir -p "$work"
    echo "--- $t, ${seconds} s"
    if ! (cd "$build" && QT_QPA_PLATFORM=offscreen "$build/tests/fuzz/$t" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-crashes/$t-" "$work" "$root/tests/fuzz/corpus/$t" \
        >"$build/fuzz-$t.log" 2>&1); then
        tail -n 60 "$build/fuzz-$t.log"
        echo "$t failed; the input is in $build/fuzz-crashes/" >&2
        exit 1
    fi
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|Done )' "$build/fuzz-$t.log" || true
done
