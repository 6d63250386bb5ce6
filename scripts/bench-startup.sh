#!/bin/sh
# Compares the program with the smallest Qt window program (bench/minimal_window.cpp), in
# one run, under a virtual X server:
#   start   time from launch until the window is first painted (median of RUNS starts);
#   memory  resident memory (VmRSS) one second after start (median of RUNS starts);
#   idle    CPU time used over 10 s of idling after start (utime + stime).
# Targets: start within 1.1x and memory within 1.2x the minimal program with text, idle under
# 0.02 s per 10 s.
# The minimal program runs twice: an empty window, and the same window with one line of
# text (it loads the fonts, as every window with text does). The ratios are taken against
# the window with text; both are printed. The three programs' starts are interleaved, so
# a burst of load on the machine falls on all three alike. RUNS (default 9) starts each.
set -eu
RUNS=${RUNS:-9}
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --with-tools
BUILD=${TABLA_BENCH_BUILD:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLA_BUILD_BENCH=ON \
    -DTABLA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tabla minimal_window -j2 >/dev/null

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A settings store of its own that is not a first start (no notice, no manual).
mkdir -p "$work/home/.config/DalveshProducts"
printf '[General]\nMyName=Bench\nNamesCount=0\n' >"$work/home/.config/DalveshProducts/Ploven.conf"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work"
export QT_QPA_PLATFORM=xcb

display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
sleep 1

ticks=$(getconf CLK_TCK)

# run <label> <idle:0|1> <program> [args]: one start; prints "start_ms rss_kb idle_s".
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
    t1=$(sed -n 's/^shown //p' "$log" | head -1)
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
    echo "$(((t1 - t0) / 1000000)) $rss $cpu"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# summary <name>: "name start_ms rss_kb idle" from the runs recorded in $work/<name>.
summary() {
    name=$1
    start=$(awk '{ print $1 }' "$work/$name" | median)
    rss=$(awk '{ print $2 }' "$work/$name" | median)
    idle=$(awk 'NR == 1 { print $3 }' "$work/$name")
    echo "$name $start $rss $idle"
}

port=$((41000 + $$ % 1000))
: >"$work/empty"
: >"$work/minimal"
: >"$work/tabla"
n=1
while [ $n -le "$RUNS" ]; do
    # The first start of each program also measures its idle CPU.
    idle=0
    [ $n = 1 ] && idle=1
    run $idle "$BUILD/bench/minimal_window" >>"$work/empty"
    run $idle "$BUILD/bench/minimal_window" --label >>"$work/minimal"
    run $idle "$BUILD/src/tabla" "$port" >>"$work/tabla"
    n=$((n + 1))
done
empty=$(summary empty)
minimal=$(summary minimal)
tabla=$(summary tabla)

echo "$empty
$minimal
$tabla" | awk '
    { name[NR] = $1; start[NR] = $2; rss[NR] = $3; idle[NR] = $4 }
    END {
        printf "%-8s %10s %12s %14s\n", "program", "start ms", "VmRSS kB", "idle CPU s/10s"
        for (i = 1; i <= 3; ++i)
            printf "%-8s %10d %12d %14s\n", name[i], start[i], rss[i], idle[i]
        printf "tabla/minimal %5.2f %12.2f   (targets: <= 1.10, <= 1.20, idle < 0.020)\n",
            start[3] / start[2], rss[3] / rss[2]
        printf "tabla/empty   %5.2f %12.2f\n", start[3] / start[1], rss[3] / rss[1]
    }'
