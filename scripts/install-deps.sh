#!/bin/sh
# Installs the Debian 12 packages that building, running and testing Tabla need.
# Runs as root, or through sudo for a normal user; does nothing when all are present.
set -eu

PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools \
libgl-dev fonts-dejavu-core libxkbcommon-x11-0 libxcb-cursor0 qt6-qpa-plugins iproute2"

for flag in "$@"; do
    case "$flag" in
    --with-tools)
        # Screenshot and benchmark helpers: a virtual X server, imagemagick and time.
        PACKAGES="$PACKAGES xvfb xauth imagemagick time libbenchmark-dev"
        ;;
    --with-packaging)
        # scripts/package.sh: cpack's helpers (dpkg-shlibdeps, file, objcopy) and the checks
        # a distribution runs on a package, its desktop entry and its AppStream metadata.
        PACKAGES="$PACKAGES dpkg-dev file binutils lintian desktop-file-utils appstream"
        ;;
    *)
        echo "install-deps.sh: unknown option $flag (--with-tools, --with-packaging)" >&2
        exit 2
        ;;
    esac
done

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
