#!/bin/sh
# Compares the program with the smallest Qt window program (bench/minimal_window.cpp), in
# one run, under a virtual X server:
#   start   time from launch until the window is first painted;
#   cpu     CPU time the process has used by that first paint (less sensitive to the load of
#           the machine than the start time: a busy machine delays a start, but adds little
#           CPU time to it);
#   memory  resident memory (VmRSS) one second after start;
#   idle    CPU time used over 10 s of idling after the first start (utime + stime).
# Each figure is the median of RUNS starts (default 15), printed with its spread (lowest and
# highest). Targets: start within 1.1x and memory within 1.2x the minimal program with text,
# idle under 0.02 s per 10 s.
# The minimal program runs twice: an empty window, and the same window with one line of
# text (it loads the fonts, as every window with text does). The ratios are taken against
# the window with text; both are printed. The three programs' starts are interleaved, and
# the order within a round turns from round to round, so a burst of load on the machine falls
# on all three alike and no program always follows another. The load average is printed
# before and after, as the figures depend on it.
# With CALLGRIND=1 each program also runs once under valgrind's callgrind until its first
# paint: the instructions counted there do not depend on the load at all (the files stay in
# $CALLGRIND_DIR, default build-bench/callgrind, for callgrind_annotate).
set -eu
RUNS=${RUNS:-15}
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --with-tools
BUILD=${TABLA_BENCH_BUILD:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLA_BUILD_BENCH=ON \
    -DTABLA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tabla minimal_window -j2 >/dev/null

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# A settings store of its own that is not a first start (no notice, no manual).
mkdir -p "$work/home/.config/DalveshProducts" "$work/run"
chmod 700 "$work/run"
printf '[General]\nMyName=Bench\nNamesCount=0\n' >"$work/home/.config/DalveshProducts/Ploven.conf"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=xcb

# The X server picks a free display itself and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
i=0
while [ ! -s "$work/display" ]; do
    i=$((i + 1))
    if [ $i -gt 1000 ]; then
        echo "the virtual X server did not start" >&2
        exit 1
    fi
    sleep 0.01
done
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY

ticks=$(getconf CLK_TCK)
port=$((41000 + $$ % 1000))

# run <idle:0|1> <program> [args]: one start; prints "start_ms cpu_ms rss_kb idle_s".
run() {
    idle=$1
    shift
    log="$work/log"
    : >"$log"
    t0=$(date +%s%N)
    TABLA_PRINT_SHOWN=1 "$@" 2>"$log" &
    pid=$!
    i=0
    while ! grep -q '^shown ' "$log"; do
        i=$((i + 1))
        if [ $i -gt 2000 ]; then
            echo "no window from $*" >&2
            kill "$pid"
            exit 1
        fi
        sleep 0.01
    done
    t1=$(awk '/^shown / { print $2; exit }' "$log")
    cpu_ns=$(awk '/^shown / { print $3; exit }' "$log")
    sleep 1
    rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
    cpu="-"
    if [ "$idle" = 1 ]; then
        c0=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
        sleep 10
        c1=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
        cpu=$(echo "$c0 $c1 $ticks" | awk '{ printf "%.3f", ($2 - $1) / $3 }')
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$(((t1 - t0) / 1000000)) $((cpu_ns / 1000000)) $rss $cpu"
}

# cmdline <name>: the command line of one of the three programs.
cmdline() {
    case $1 in
    empty) echo "$BUILD/bench/minimal_window" ;;
    minimal) echo "$BUILD/bench/minimal_window --label" ;;
    tabla) echo "$BUILD/src/tabla $port" ;;
    esac
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/empty"
: >"$work/minimal"
: >"$work/tabla"
n=1
while [ "$n" -le "$RUNS" ]; do
    # The first start of each program also measures its idle CPU.
    idle=0
    [ "$n" = 1 ] && idle=1
    case $((n % 3)) in
    1) order="empty minimal tabla" ;;
    2) order="minimal tabla empty" ;;
    0) order="tabla empty minimal" ;;
    esac
    for name in $order; do
        # shellcheck disable=SC2046
        run $idle $(cmdline "$name") >>"$work/$name"
    done
    n=$((n + 1))
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

# column <name> <n>: the median, lowest and highest of column n of the runs of <name>.
column() {
    awk -v c="$2" '{ print $c }' "$work/$1" | sort -n | awk '
        { v[NR] = $1 } END { printf "%d %d %d", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

# summary <name>: "name start lo hi cpu lo hi rss lo hi idle".
summary() {
    echo "$1 $(column "$1" 1) $(column "$1" 2) $(column "$1" 3) $(awk 'NR == 1 { print $4 }' "$work/$1")"
}

{
    summary empty
    summary minimal
    summary tabla
} | awk -v runs="$RUNS" '
    {
        name[NR] = $1; start[NR] = $2; cpu[NR] = $5; rss[NR] = $8; idle[NR] = $11
        range[NR, 1] = $3 "-" $4; range[NR, 2] = $6 "-" $7; range[NR, 3] = $9 "-" $10
    }
    END {
        printf "median of %d starts (lowest-highest)\n", runs
        printf "%-8s %18s %18s %24s %8s\n", "program", "start ms", "CPU ms", "VmRSS kB", "idle s"
        for (i = 1; i <= 3; ++i)
            printf "%-8s %6d %11s %6d %11s %8d %15s %8s\n", name[i], start[i], "(" range[i, 1] ")",
                cpu[i], "(" range[i, 2] ")", rss[i], "(" range[i, 3] ")", idle[i]
        printf "tabla/minimal start %.2f  CPU %.2f  memory %.2f   (targets: start <= 1.10, memory <= 1.20, idle < 0.020)\n",
            start[3] / start[2], cpu[3] / cpu[2], rss[3] / rss[2]
        printf "tabla/empty   start %.2f  CPU %.2f  memory %.2f\n",
            start[3] / start[1], cpu[3] / cpu[1], rss[3] / rss[1]
    }'

if [ "${CALLGRIND:-0}" = 1 ]; then
    dir=${CALLGRIND_DIR:-$BUILD/callgrind}
    mkdir -p "$dir"
    echo "instructions until the first paint (callgrind):"
    for name in minimal tabla; do
        rm -f "$dir/$name".*
        # A process the program forks (the session bus's launcher) writes a file of its own;
        # the program's is the largest.
        # shellcheck disable=SC2046
        TABLA_PRINT_SHOWN=1 TABLA_EXIT_ON_SHOWN=1 valgrind --tool=callgrind \
            --callgrind-out-file="$dir/$name.%p" $(cmdline "$name") >/dev/null 2>&1 || true
        echo "$name $(cat "$dir/$name".* | awk '/^summary:/ { print $2 }' | sort -n | tail -1)"
    done | awk '{ n[NR] = $1; v[NR] = $2; printf "%-8s %12d\n", $1, $2 }
        END { if (v[1] > 0) printf "tabla/minimal instructions %.2f\n", v[2] / v[1] }'
fi
