#!/bin/sh
# Builds Tabla for 64-bit Windows on Debian 12, with Debian's own packages only:
#  - installs the MinGW-w64 cross compiler, Wine, NSIS and what apt-get source needs;
#  - builds, once per machine, a static Qt for Windows from Debian's qt6-base source package and
#    the two router libraries (miniupnpc, libnatpmp) from theirs, cached outside the clone and
#    keyed by their versions, the options and the compiler, so that a change builds them anew;
#  - builds tabla.exe (one static program with the Windows and the offscreen platform plugins)
#    and the Windows test programs from this tree with the same CMake project, in build-windows/;
#  - with --package, the installer tabla-setup-<version>.exe and a portable zip;
#  - with --test, runs the Windows tests under Wine (tests/wine/run.sh).
#
# Environment: TABLA_WINDOWS_BUILD (build directory, build-windows), TABLA_WINDOWS_CACHE (where
# Qt and the libraries are kept), TABLA_WINDOWS_JOBS (parallel jobs of the Qt build: at most 6
# on a shared machine, every core in CI).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)

PACKAGE=0
TEST=0
for flag in "$@"; do
    case "$flag" in
    --package) PACKAGE=1 ;;
    --test) TEST=1 ;;
    *)
        echo "windows.sh: unknown option $flag (--package, --test)" >&2
        exit 2
        ;;
    esac
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

if [ -n "${TABLA_WINDOWS_CACHE:-}" ]; then
    CACHE=$TABLA_WINDOWS_CACHE
elif [ "$(id -u)" -eq 0 ]; then
    CACHE=/var/cache/tabla-windows
else
    CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/tabla-windows
fi
BUILD=${TABLA_WINDOWS_BUILD:-build-windows}
case "$BUILD" in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac

CORES=$(nproc)
if [ -n "${TABLA_WINDOWS_JOBS:-}" ]; then
    JOBS=$TABLA_WINDOWS_JOBS
elif [ "${CI:-}" = true ]; then
    JOBS=$CORES
else
    JOBS=$((CORES < 6 ? CORES : 6))
fi

log() { echo "== windows.sh: $*"; }

# --- What the build needs -------------------------------------------------------------------
./scripts/install-deps.sh
PACKAGES="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine64 nsis \
dpkg-dev zip unzip"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# apt-get source needs a deb-src entry; one is added for the same archives and suites as the
# machine's own entries when there is none.
if ! grep -rqsE '^[[:space:]]*(Types:.*deb-src|deb-src[[:space:]])' /etc/apt/sources.list \
    /etc/apt/sources.list.d/; then
    log "adding deb-src entries for apt-get source"
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        sed 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$f" >>"$tmp"
        echo >>"$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$tmp"
    fi
    if grep -q '^Types: deb-src' "$tmp"; then
        $SUDO cp "$tmp" /etc/apt/sources.list.d/tabla-deb-src.sources
    else
        $SUDO cp "$tmp" /etc/apt/sources.list.d/tabla-deb-src.list
    fi
    rm -f "$tmp"
    NEED_UPDATE=1
fi
export DEBIAN_FRONTEND=noninteractive
if [ -n "$missing" ] || [ -n "${NEED_UPDATE:-}" ]; then
    $SUDO apt-get update -q
fi
if [ -n "$missing" ]; then
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi

TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
CC_VERSION=$(x86_64-w64-mingw32-g++-posix --version | head -n 1)
QT_HOST_VERSION=$(dpkg-query -W -f='${Version}' qt6-base-dev)
mkdir -p "$CACHE/src"

# Fetches a Debian source package at the version apt offers into $CACHE/src once; prints its
# unpacked directory.
source_package() {
    name=$1
    version=$(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -V | tail -n 1)
    upstream=${version#*:}
    upstream=${upstream%-*}
    dir=$CACHE/src/$name-$upstream
    if [ ! -f "$dir/.tabla-unpacked" ]; then
        rm -rf "$dir"
        (cd "$CACHE/src" && apt-get source -q "$name=$version" >&2)
        [ -d "$dir" ] || dir=$(find "$CACHE/src" -maxdepth 1 -type d -name "$name-*" | sort | tail -n 1)
        touch "$dir/.tabla-unpacked"
    fi
    echo "$dir"
}

key() { printf '%s\n' "$@" | sha256sum | cut -c1-16; }

# --- Qt for Windows ---------------------------------------------------------------------------
# Static, with the host's Qt tools (moc, rcc, uic of the same version). Debian's source lacks
# the Wintab headers (tablet input); accessibility (UI Automation) stays on. OpenGL stays on:
# Qt 6.4 does not build for Windows without it.
QT_OPTIONS="-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DQT_BUILD_EXAMPLES=OFF \
-DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_tabletevent=OFF \
-DFEATURE_accessibility=ON -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_pkg_config=OFF \
-DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
-DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
-DFEATURE_system_doubleconversion=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF"
QT_KEY=$(key "$QT_HOST_VERSION" "$QT_OPTIONS" "$CC_VERSION" "$(cat "$TOOLCHAIN")")
QT_PREFIX=$CACHE/qt6-$QT_KEY
if [ ! -f "$QT_PREFIX/.tabla-done" ]; then
    QT_SOURCE=$(source_package qt6-base)
    log "building Qt for Windows into $QT_PREFIX ($JOBS jobs)"
    QT_BUILD=$CACHE/build-qt6-$QT_KEY
    rm -rf "$QT_BUILD" "$QT_PREFIX"
    # shellcheck disable=SC2086
    PKG_CONFIG_LIBDIR=/nonexistent cmake -S "$QT_SOURCE" -B "$QT_BUILD" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        $QT_OPTIONS >"$CACHE/qt6-configure.log" 2>&1 ||
        { tail -n 60 "$CACHE/qt6-configure.log"; exit 1; }
    nice cmake --build "$QT_BUILD" -j"$JOBS" >"$CACHE/qt6-build.log" 2>&1 ||
        { tail -n 60 "$CACHE/qt6-build.log"; exit 1; }
    cmake --install "$QT_BUILD" >"$CACHE/qt6-install.log" 2>&1 ||
        { tail -n 30 "$CACHE/qt6-install.log"; exit 1; }
    rm -rf "$QT_BUILD"
    touch "$QT_PREFIX/.tabla-done"
fi

# --- miniupnpc and libnatpmp for Windows ------------------------------------------------------
# Static libraries, built from their Debian sources with the cross compiler; miniupnpc gets a
# pkg-config file as on Linux, libnatpmp (which has none on Linux either) is found by name.
CROSS_CC=x86_64-w64-mingw32-gcc-posix
CROSS_AR=x86_64-w64-mingw32-ar
UPNP_VERSION=$(apt-cache showsrc miniupnpc | sed -n 's/^Version: //p' | sort -V | tail -n 1)
NATPMP_VERSION=$(apt-cache showsrc libnatpmp | sed -n 's/^Version: //p' | sort -V | tail -n 1)
DEPS_KEY=$(key "$UPNP_VERSION" "$NATPMP_VERSION" "$CC_VERSION" 3)
DEPS_PREFIX=$CACHE/routerlibs-$DEPS_KEY
if [ ! -f "$DEPS_PREFIX/.tabla-done" ]; then
    UPNP_SOURCE=$(source_package miniupnpc)
    NATPMP_SOURCE=$(source_package libnatpmp)
    log "building miniupnpc and libnatpmp for Windows into $DEPS_PREFIX"
    rm -rf "$DEPS_PREFIX"
    work=$CACHE/build-routerlibs-$DEPS_KEY
    rm -rf "$work"
    mkdir -p "$work/upnp" "$work/natpmp" "$DEPS_PREFIX/lib/pkgconfig" \
        "$DEPS_PREFIX/include/miniupnpc"
    upnpVersion=$(cat "$UPNP_SOURCE/VERSION")
    sed -e "s/@OS_STRING@/MSWindows/" -e "s/@MINIUPNPC_VERSION_STRING@/$upnpVersion/" \
        "$UPNP_SOURCE/miniupnpcstrings.h.in" >"$work/upnp/miniupnpcstrings.h"
    for c in miniwget minixml igd_desc_parse minisoap miniupnpc upnpreplyparse upnpcommands \
        upnperrors connecthostport portlistingparse receivedata addr_is_reserved minissdpc \
        upnpdev; do
        [ -f "$UPNP_SOURCE/src/$c.c" ] || continue
        $CROSS_CC -O2 -DMINIUPNP_STATICLIB -D_WIN32_WINNT=0x0601 -I"$work/upnp" \
            -I"$UPNP_SOURCE/include" -I"$UPNP_SOURCE/src" -c "$UPNP_SOURCE/src/$c.c" \
            -o "$work/upnp/$c.o"
    done
    $CROSS_AR rcs "$DEPS_PREFIX/lib/libminiupnpc.a" "$work"/upnp/*.o
    cp "$UPNP_SOURCE"/include/*.h "$DEPS_PREFIX/include/miniupnpc/"
    cat >"$DEPS_PREFIX/lib/pkgconfig/miniupnpc.pc" <<EOF
prefix=$DEPS_PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: miniupnpc
Description: UPnP IGD client lightweight library (static, for Windows)
Version: $upnpVersion
Libs: -L\${libdir} -lminiupnpc -lws2_32 -liphlpapi
Cflags: -I\${includedir} -DMINIUPNP_STATICLIB
EOF
    for c in natpmp getgateway wingettimeofday; do
        $CROSS_CC -O2 -DSTATICLIB -DNATPMP_STATICLIB -DENABLE_STRNATPMPERR -D_WIN32_WINNT=0x0601 \
            -c "$NATPMP_SOURCE/$c.c" -o "$work/natpmp/$c.o"
    done
    $CROSS_AR rcs "$DEPS_PREFIX/lib/libnatpmp.a" "$work"/natpmp/*.o
    cp "$NATPMP_SOURCE/natpmp.h" "$NATPMP_SOURCE/declspec.h" "$DEPS_PREFIX/include/"
    [ -f "$NATPMP_SOURCE/natpmp_declspec.h" ] && cp "$NATPMP_SOURCE/natpmp_declspec.h" "$DEPS_PREFIX/include/"
    rm -rf "$work"
    touch "$DEPS_PREFIX/.tabla-done"
fi

# --- Tabla for Windows ------------------------------------------------------------------------
log "building tabla.exe in $BUILD"
mkdir -p "$BUILD"
# CMake keeps what it found (pkg-config's answers among them): a new Qt or new router
# libraries start the configuration afresh.
if [ "$(cat "$BUILD/.tabla-prefixes" 2>/dev/null)" != "$QT_PREFIX $DEPS_PREFIX" ]; then
    rm -f "$BUILD/CMakeCache.txt"
    echo "$QT_PREFIX $DEPS_PREFIX" >"$BUILD/.tabla-prefixes"
fi
# The build runs one of its own helpers (the icon's pixels) under Wine.
. ./tests/wine/wineenv.sh
export PKG_CONFIG_LIBDIR=$DEPS_PREFIX/lib/pkgconfig
export PKG_CONFIG_PATH=
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$QT_PREFIX;$DEPS_PREFIX" -DCMAKE_FIND_ROOT_PATH="$QT_PREFIX;$DEPS_PREFIX" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
cmake --build "$BUILD" -j"${TABLA_JOBS:-$JOBS}"
ls -l "$BUILD/src/tabla.exe"

if [ "$PACKAGE" = 1 ]; then
    ./packaging/windows/package.sh "$BUILD"
fi
if [ "$TEST" = 1 ]; then
    ./tests/wine/run.sh "$BUILD"
fi
