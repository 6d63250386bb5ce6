#!/bin/sh
# Installs what is missing, builds the program and starts it. An optional argument is the
# port (20000 to 60000, default 40000); it is passed on to the program.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLA_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
exec ./build/src/tabla "$@"
