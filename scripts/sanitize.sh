#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (or $ASAN_BUILD_DIR) and runs the whole test suite there,
# the emulator processes the tests start included. Any report fails the run:
# each process stops at its first finding, and every report (also one from
# a child process whose exit status a test does not look at) is written
# under sanitizer-logs/ in the build folder, which must stay empty.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ASAN_BUILD_DIR:-$root/build-asan}
# llvm-symbolizer names the functions and lines in a report's stack traces.
"$root/scripts/setup-deps.sh" llvm
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZZ_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

logs=$build/sanitizer-logs
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:log_path=$logs/asan"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:log_path=$logs/ubsan"
status=0
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j"$(nproc)") || status=$?
reports=$(find "$logs" -type f | sort)
if [ -n "$reports" ]; then
    for f in $reports; do
        echo "=== sanitizer report: $f"
        cat "$f"
    done
    echo "Sanitizer reports found (see above)." >&2
    exit 1
fi
exit "$status"
