#!/bin/sh
# Installs what is missing, builds and checks the Debian package, builds with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs every test on the offscreen platform; then builds
# the Windows program and runs its tests under Wine.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The Debian package is built and checked first (lintian, appstreamcli, desktop-file-validate),
# so that CTest's summary stays the last thing printed.
if [ "${TABLA_TEST_PACKAGE:-1}" != 0 ]; then
    ./scripts/package.sh
fi
BUILD=${TABLA_TEST_BUILD:-build-asan}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTABLA_SANITIZE=ON
cmake --build "$BUILD" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"
# Then the Windows program: built with MinGW-w64 (the first time with Qt for Windows, which is
# kept for later runs), packed, and tested under Wine, also against this Linux build
# (scripts/windows.sh, tests/wine/run.sh). TABLA_TEST_WINDOWS=0 leaves it out.
if [ "${TABLA_TEST_WINDOWS:-1}" != 0 ]; then
    TABLA_TEST_BUILD="$BUILD" ./scripts/windows.sh --package --test
fi
