#!/bin/sh
# Packs the Windows build (scripts/windows.sh --package): the installer
# tabla-setup-<version>.exe (NSIS, tabla.nsi) and the portable tabla-<version>-windows.zip
# (the program, its licence and a short read-me, nothing to install), both in BUILD.
#   packaging/windows/package.sh BUILD
set -eu
BUILD=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
VERSION=$(sed -n 's/^project(Tabla VERSION \([0-9.]*\) .*/\1/p' "$ROOT/CMakeLists.txt")
[ -n "$VERSION" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }

STAGE=$BUILD/package/tabla-$VERSION
rm -rf "$BUILD/package"
mkdir -p "$STAGE"
cp "$BUILD/src/tabla.exe" "$STAGE/"
x86_64-w64-mingw32-strip "$STAGE/tabla.exe"
# Windows' own text files: CRLF line ends.
sed 's/$/\r/' "$ROOT/LICENSE" >"$STAGE/LICENSE.txt"
sed 's/$/\r/' "$HERE/README.txt" >"$STAGE/README.txt"

SETUP=$BUILD/tabla-setup-$VERSION.exe
ZIP=$BUILD/tabla-$VERSION-windows.zip
rm -f "$SETUP" "$ZIP"
# makensis reads the files to pack from SOURCE; the icon comes from beside them.
cp "$HERE/tabla.ico" "$STAGE/tabla.ico"
makensis -V2 -DVERSION="$VERSION" -DSOURCE="$STAGE" -DOUTFILE="$SETUP" "$HERE/tabla.nsi"
rm "$STAGE/tabla.ico"
(cd "$BUILD/package" && zip -q -X -r "$ZIP" "tabla-$VERSION")
ls -l "$SETUP" "$ZIP"
