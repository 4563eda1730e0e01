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
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZZ_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
