#!/bin/sh
# Installs the Debian 12 packages that building, running and testing Tabla need.
# Runs as root, or through sudo for a normal user; does nothing when all are present.
set -eu

PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools \
libgl-dev fonts-dejavu-core libxkbcommon-x11-0 libxcb-cursor0 qt6-qpa-plugins iproute2 \
libminiupnpc-dev libnatpmp-dev libfontconfig-dev miniupnpd nftables vde2 qt6-translations-l10n"

for flag in "$@"; do
    case "$flag" in
    --with-tools)
        # Screenshot and benchmark helpers: a virtual X server, imagemagick and time; a window
        # manager and X tools for scripts/check-placement.sh.
        PACKAGES="$PACKAGES xvfb xauth imagemagick time libbenchmark-dev openbox x11-utils xdotool"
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

# miniupnpd is installed only for the tests, which start it inside network namespaces of
# their own; it must never run as a service of this computer.
if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
    $SUDO systemctl disable --now miniupnpd.service >/dev/null 2>&1 || true
fi
