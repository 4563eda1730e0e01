#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; then the
# same suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), and each fuzz target for $ZZ_FUZZ_SECONDS (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh"
(cd "${BUILD_DIR:-$root/build}" &&
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j"$(nproc)")
echo "test.sh: suite passed after ${SECONDS} s"
"$root/scripts/sanitize.sh"
echo "test.sh: sanitizer suite passed after ${SECONDS} s"
"$root/scripts/fuzz.sh" all "${ZZ_FUZZ_SECONDS:-60}"
echo "test.sh: fuzz targets passed after ${SECONDS} s"

# The Debian package, installed and started on a fresh minimal Debian system
# (about 5 minutes, most of it downloading; needs root, which it asks sudo
# for). It packages the build above. ZZ_PACKAGE_TEST=0 leaves it out.
if [ "${ZZ_PACKAGE_TEST:-1}" != 0 ]; then
    PACKAGE_FROM_BUILD="${BUILD_DIR:-$root/build}" bash "$root/scripts/package-test.sh"
    echo "test.sh: package test passed after ${SECONDS} s"
fi
