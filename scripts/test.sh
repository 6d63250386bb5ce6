#!/bin/sh
# Installs what is missing, builds and checks the Debian package, builds with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs every test on the offscreen platform.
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
