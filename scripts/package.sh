#!/bin/sh
# Builds the Debian package (an optimised build with debug information, which goes into a
# separate tabla-dbgsym package) and checks it as a distribution would: lintian must find no
# error (its warnings are printed), and the desktop entry and the AppStream metadata must
# pass their validators. The packages end up in build-package/ (TABLA_PACKAGE_BUILD).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --with-packaging
BUILD=${TABLA_PACKAGE_BUILD:-build-package}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABLA_BUILD_TESTS=OFF
cmake --build "$BUILD" -j"${TABLA_JOBS:-$(nproc)}"
rm -f "$BUILD"/tabla_*.deb "$BUILD"/tabla-dbgsym_*.ddeb
(cd "$BUILD" && cpack -G DEB)

echo "== desktop-file-validate"
desktop-file-validate packaging/tabla.desktop
echo "== appstreamcli validate"
appstreamcli validate --no-net packaging/org.tabla_game.tabla.metainfo.xml

for deb in "$BUILD"/tabla_*.deb; do
    echo "== lintian $(basename "$deb")"
    # Errors fail the run; warnings are shown.
    lintian --fail-on error "$deb"
done
echo "== packages"
ls -l "$BUILD"/tabla_*.deb "$BUILD"/tabla-dbgsym_*.ddeb 2>/dev/null || ls -l "$BUILD"/tabla_*.deb
