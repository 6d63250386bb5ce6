#!/bin/sh
# Writes docs/screenshot.png: builds the screenshot tool if needed and runs it under a
# virtual X server. The tool starts two copies of the program in one process, connects them
# through their control windows over 127.0.0.1, plays a few moves by clicking and grabs the
# first copy's game window.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --with-tools
BUILD=${TABLA_SCREENSHOT_BUILD:-build-screenshot}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tabla_screenshot -j2
mkdir -p docs
# A fresh settings store, so that the real one is neither read nor changed.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD/tools/tabla_screenshot" docs/screenshot.png
echo "docs/screenshot.png written"
