#!/bin/sh
# The soak benchmark: the program (Release build) as a process, attacked over real sockets by
# a partner in a network namespace of its own (tools/soak.cpp). First the full counts of every
# attack: 6,000 sessions begun and ended by the partner, 500 MB written on the program's own
# outgoing connection, 20 MB of chat, 120 s of handshakes whose answers are never read, a
# silent holder while another initiator calls, 50 quick reconnections and a partner whose
# computer vanishes from the network and comes back. Then, for the given time, attacks and
# honest sessions mixed at random. After every attack the program must be alive, its
# descriptors and sockets back at their baseline and a fresh handshake answered.
#
# Reports resident memory over time (a sample a minute, with the load average), descriptors,
# the longest reply to a fresh handshake and the longest stall of the program's event loop,
# which the program prints itself when TABLA_REPORT_STALLS is set: each stall split into the
# time the program ran, waited for a CPU and slept, with the handler that ran in it. A thread
# of the driver that only sleeps serves as a control: a stall it saw too was the machine held,
# not the program. Goals: memory growth at most 20 MB over the whole run, a stall and a reply
# of at most 50 ms. On a shared machine, run it at a raised priority (nice -n -5).
#
#   scripts/bench-soak.sh [--minutes N] [--no-full] [--seed S]     (default: 60 minutes)
#
# Needs root and iproute2 (network namespaces). TABLA_SOAK_BUILD names the build directory
# (default build-soak).
set -eu
cd "$(dirname "$0")/.."
BUILD=${TABLA_SOAK_BUILD:-build-soak}
if [ "$(id -u)" != 0 ]; then
    echo "bench-soak: needs root (network namespaces)" >&2
    exit 77
fi
# The build's output goes to a log inside the build directory; when a step fails, its output
# is printed and the benchmark does not start, so a failed build is never mistaken for a run.
mkdir -p "$BUILD"
LOG="$BUILD/bench-soak-build.log"
launcher=
if command -v ccache >/dev/null 2>&1; then
    launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
if ! cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLA_BUILD_TESTS=OFF \
        $launcher >"$LOG" 2>&1; then
    cat "$LOG" >&2
    echo "bench-soak: configuring $BUILD failed (output above, also in $LOG)" >&2
    exit 1
fi
if ! cmake --build "$BUILD" --target tabla tabla_soak -j2 >>"$LOG" 2>&1; then
    cat "$LOG" >&2
    echo "bench-soak: building $BUILD failed (output above, also in $LOG)" >&2
    exit 1
fi
for built in "$BUILD/src/tabla" "$BUILD/tools/tabla_soak"; do
    if [ ! -x "$built" ]; then
        echo "bench-soak: the build finished but $built is missing (log: $LOG)" >&2
        exit 1
    fi
done
echo "bench-soak: built $BUILD (Release)" >&2
exec "$BUILD/tools/tabla_soak" --program "$PWD/$BUILD/src/tabla" "$@"
