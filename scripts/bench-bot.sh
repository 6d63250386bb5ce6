#!/bin/sh
# The computer player's strength table: builds the self-play tool (Release) and plays, for each
# of the four games, N games a row with `tabla_selfplay` (tools/selfplay.cpp):
#   each level against the random player and against the greedy baseline, each level against
#   the one below it (Advanced against Beginner, Master against Advanced), the Master against
#   the Master as it was before the networks ("handmade": the hand-made evaluation, searched
#   as then), and the greedy baseline against the random player.
# Usage: scripts/bench-bot.sh [N]      N games a row, default 1000
# Prints one line a row: the first player's share of wins with its 95% confidence interval
# (Wilson; a game without a winner counts half), the games each side won, and the first
# player's mean and worst time a play.
# Environment: ROWS, an extended regular expression that picks rows by "game player1 player2"
#   (for example ROWS='chelebi|3 2' or ROWS=' 3 '); JOBS (default 1) rows at once; SEED
#   (default 1) seeds every row. The rows run under `nice -n 10`.
# Targets: the Master wins >= 90% against random and >= 65% against greedy in every game,
# >= 70% against handmade (over 2,000 games), and each level beats the one below it (the
# interval lies above 50%).
set -eu
N=${1:-${N:-1000}}
JOBS=${JOBS:-1}
SEED=${SEED:-1}
ROWS=${ROWS:-.}
cd "$(dirname "$0")/.."
BUILD=${TABLA_BENCH_BUILD:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tabla_selfplay -j2 >/dev/null

# One file a row, kept in the build directory (a run cut short keeps the rows it finished).
work="$BUILD/bench-bot"
mkdir -p "$work"

rows=""
for game in tabla gulbara tapa chelebi; do
    rows="$rows
$game 1 random
$game 2 random
$game 3 random
$game 1 greedy
$game 2 greedy
$game 3 greedy
$game 2 1
$game 3 2
$game 3 handmade
$game greedy random"
done
rows=$(echo "$rows" | sed '/^$/d' | grep -E -- "$ROWS" || true)
if [ -z "$rows" ]; then
    echo "bench-bot: no row matches ROWS='$ROWS'" >&2
    exit 2
fi

files=""
for row in $(echo "$rows" | tr ' ' '-'); do
    files="$files $work/$row-$N-$SEED.txt"
    rm -f "$work/$row-$N-$SEED.txt"
done

echo "$rows" | WORK="$work" BUILD="$BUILD" N="$N" SEED="$SEED" xargs -P "$JOBS" -L 1 sh -c '
    out="$WORK/$0-$1-$2-$N-$SEED.txt"
    nice -n 10 "$BUILD/tools/tabla_selfplay" "$0" "$1" "$2" "$N" --seed "$SEED" >"$out.tmp"
    mv "$out.tmp" "$out"'

printf "%-8s %-14s %-8s %6s %7s %-15s %6s %6s %5s %9s %9s\n" game player1 player2 games \
    "p1 win" "95% interval" "p1 won" "p2 won" "none" "p1 ms" "p1 worst"
for f in $files; do
    awk '
        /^game / { game = $2; sub(",", "", game); games = $3 }
        /^player 1: / { p1 = $3; won1 = $0; sub(/.*wins /, "", won1); sub(/ .*/, "", won1) }
        /^player 2: / { p2 = $3; won2 = $0; sub(/.*wins /, "", won2); sub(/ .*/, "", won2) }
        /^no winner: / { none = $3 }
        /^player 1 wins / { share = $4; sub(",", "", share); interval = $7 ".." $9 }
        /^time player 1: / { mean = $7; worst = $10 }
        END { printf "%-8s %-14s %-8s %6s %7s %-15s %6s %6s %5s %9s %9s\n", game, p1, p2, games,
                  share, interval, won1, won2, none, mean, worst }' "$f"
done
