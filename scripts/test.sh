#!/usr/bin/env bash
# Installs what is missing, builds into build/ (or $BUILD_DIR) and runs the
# test suite (CTest; the fuzz targets' corpus replays are part of it).
#
#   bash scripts/test.sh          the suite (what a developer runs)
#   bash scripts/test.sh --all    then also what CI runs after it:
#       the suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#       (scripts/sanitize.sh, build-asan/), each fuzz target for
#       $ZZ_FUZZ_SECONDS seconds (default 60; scripts/fuzz.sh, build-fuzz/)
#       and the package test (scripts/package-test.sh; needs root, asks sudo;
#       ZZ_PACKAGE_TEST=0 leaves it out).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
    echo "Usage: bash scripts/test.sh [--all]"
    echo "  (none)   install what is missing, build, run the test suite"
    echo "  --all    also the sanitizer suite, the fuzz targets and the package test"
}
all=0
for a in "$@"; do
    case $a in
    --all) all=1 ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        echo "test.sh: unknown argument: $a" >&2
        usage >&2
        exit 2
        ;;
    esac
done

"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh"
# Two tests a core: the tests mostly wait for the emulated controller
# (time-outs, paced replies, polls), not for the processor.
(cd "${BUILD_DIR:-$root/build}" &&
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j"$(($(nproc) * 2))")
echo "test.sh: suite passed after ${SECONDS} s"
[ "$all" = 1 ] || exit 0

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
