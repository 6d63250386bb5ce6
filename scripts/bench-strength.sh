#!/bin/sh
# Ordinary tabla against GNU Backgammon: builds `tabla_strength` (tools/strength.cpp, Release)
# and plays N games of one of our players against GNU Backgammon's 0-ply evaluator, which also
# judges our player's every play (tools/strength/gnubg_judge.py runs inside gnubg). Cubeless, a
# mars is 2 points, each side throws its own dice. Installs Debian's gnubg when it is missing.
# Usage: scripts/bench-strength.sh [N]      N games, default 200
# Prints the points per game of our player with a 95% interval, its share of wins (Wilson) and
# GNU Backgammon's mean error per unforced turn of its plays, in millipoints: over the turns
# with more than one legal play (distinct by the position left), the equity of the best play
# minus the equity of the one played, both as gnubg's 0-ply evaluator values the position after
# the play.
# Environment: PLAYER (default 3, the Master; 1, 2, random, greedy), SEED (default 1), JOBS
#   (default 2) runs at once, each with its own seed (SEED*100 + run) and a share of the games,
#   JUDGES (default 4) gnubg processes per run. The runs go under `nice -n 10`. gnubg's
#   evaluations are only a judgement here: they are never training data.
set -eu
N=${1:-${N:-200}}
PLAYER=${PLAYER:-3}
SEED=${SEED:-1}
JOBS=${JOBS:-2}
JUDGES=${JUDGES:-4}
cd "$(dirname "$0")/.."

GNUBG=$(command -v gnubg || true)
[ -z "$GNUBG" ] && [ -x /usr/games/gnubg ] && GNUBG=/usr/games/gnubg
if [ -z "$GNUBG" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends gnubg
    GNUBG=/usr/games/gnubg
fi

BUILD=${TABLA_BENCH_BUILD:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tabla_strength -j2 >/dev/null

work="$BUILD/bench-strength"
mkdir -p "$work"
files=""
run=1
while [ "$run" -le "$JOBS" ]; do
    games=$(( N / JOBS + (run <= N % JOBS ? 1 : 0) ))
    if [ "$games" -gt 0 ]; then
        f="$work/$PLAYER-$N-$SEED-$run.txt"
        rm -f "$f"
        files="$files $f"
        nice -n 10 "$BUILD/tools/tabla_strength" "$PLAYER" "$games" --seed $((SEED * 100 + run)) \
            --gnubg "$GNUBG" --judge tools/strength/gnubg_judge.py --judges "$JUDGES" >"$f.tmp" &&
            mv "$f.tmp" "$f" &
    fi
    run=$((run + 1))
done
wait
for f in $files; do
    [ -f "$f" ] || { echo "bench-strength: a run failed ($f.tmp)" >&2; exit 1; }
done

# shellcheck disable=SC2086
awk -v player="$PLAYER" -v seed="$SEED" '
    /^player: / { name = $0; sub(/^player: /, "", name); sub(/  wins.*/, "", name) }
    /^totals / { g += $3; w += $5; u += $7; p += $9; q += $11; t += $13; e += $15 }
    END {
        mean = p / g
        var = g > 1 ? (q - g * mean * mean) / (g - 1) : 0
        if (var < 0) var = 0
        z = 1.959963984540054
        half = z * sqrt(var / g)
        s = (w + 0.5 * u) / g
        d = 1 + z * z / g
        c = (s + z * z / (2 * g)) / d
        h = z * sqrt(s * (1 - s) / g + z * z / (4 * g * g)) / d
        lo = c - h; if (lo < 0) lo = 0
        hi = c + h; if (hi > 1) hi = 1
        printf "tabla, %s against GNU Backgammon 0-ply, %d games, seed %s\n", name, g, seed
        printf "points per game %+.3f (95%% interval %+.3f .. %+.3f)\n", mean, mean - half, mean + half
        printf "wins %d of %d: %.1f%% (95%% interval %.1f .. %.1f%%), no winner %d\n", w, g, 100 * s, 100 * lo, 100 * hi, u
        printf "error per unforced turn %.1f millipoints (%d turns)\n", t ? 1000 * e / t : 0, t
    }' $files
