#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh"
cd "${BUILD_DIR:-$root/build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j"$(nproc)"

# The Debian package, installed and started on a fresh minimal Debian system
# (about 5 minutes, most of it downloading; needs root, which it asks sudo
# for). It packages the build above. ZZ_PACKAGE_TEST=0 leaves it out.
if [ "${ZZ_PACKAGE_TEST:-1}" != 0 ]; then
    PACKAGE_FROM_BUILD="${BUILD_DIR:-$root/build}" bash "$root/scripts/package-test.sh"
fi
