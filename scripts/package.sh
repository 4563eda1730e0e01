#!/usr/bin/env bash
# Builds the Debian package zozavado_VERSION_ARCH.deb: a Release build
# without the tests and with warnings left as warnings, in build-package/
# (or $PACKAGE_BUILD_DIR), then `cpack -G DEB`. The package's path is the
# last line printed.
#
# PACKAGE_FROM_BUILD=DIR packages an existing, configured build folder as it
# is (CI packages the build its tests just ran on instead of compiling twice).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# dpkg-shlibdeps (dpkg-dev) and file find the package's library dependencies.
"$root/scripts/setup-deps.sh" dpkg-dev file >&2

if [ -n "${PACKAGE_FROM_BUILD:-}" ]; then
    build=$(cd "$PACKAGE_FROM_BUILD" && pwd)
else
    build=${PACKAGE_BUILD_DIR:-$root/build-package}
    # Debian's hardening flags (stack protector, fortified functions, full
    # RELRO, immediate binding), as a Debian package build sets them.
    flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZZ_WERROR=OFF \
        -DZZ_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >&2
fi
cmake --build "$build" -j"$(nproc)" >&2
rm -f "$build"/zozavado_*.deb
(cd "$build" && cpack -G DEB >&2)
deb=$(ls "$build"/zozavado_*.deb)
echo "$deb"
