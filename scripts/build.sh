#!/usr/bin/env bash
# Configures and builds the project into build/ (or $BUILD_DIR): everything,
# or only the targets named (and what they need):
#   scripts/build.sh                  every target, the tests included
#   scripts/build.sh zozavado kqctl   those two programs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
# Optimised (-O2), with line tables only (-g1): a backtrace
# still names each function's file and line, and the compiler and linker
# are spared the full debug information (a fifth of the build).
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZZ_WERROR=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
