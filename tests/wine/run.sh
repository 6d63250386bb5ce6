#!/bin/sh
# The Windows build's tests, under Wine (scripts/windows.sh --test; scripts/test.sh in CI):
#   tests/wine/run.sh [WINDOWS_BUILD [LINUX_BUILD]]
# 1. Every test program of the Windows build (CTest, tests/wine/runtest.sh each), on Qt's
#    offscreen platform. The namespace tests are not built there (tests/CMakeLists.txt);
#    WINE_EXCLUDED below names the ones built but not run under Wine, and why.
# 2. The two systems against each other over 127.0.0.1 (tests/e2e/tst_crossplay.cpp): the
#    Windows program (tabla.exe --bot) against this Linux build's copy, and the Windows build's
#    copy, as the initiator, against the Linux program (tabla --bot); a whole game of every
#    game, with the original records and with every extension.
# 3. The installer, silent (/S): the program, its Start-menu entry and its uninstall entry are
#    there, the installed program starts and listens, the uninstaller removes it all.
# Stops at the first failure. Every Wine program runs under a time limit and Wine is ended at
# the end, whatever happened.
set -eu
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD=${1:-build-windows}
LINUX_BUILD=${2:-${TABLA_TEST_BUILD:-build-asan}}
case "$BUILD" in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
case "$LINUX_BUILD" in /*) ;; *) LINUX_BUILD=$ROOT/$LINUX_BUILD ;; esac
. ./tests/wine/wineenv.sh
export QT_QPA_PLATFORM=offscreen
export QT_QPA_FONTDIR=Z:/usr/share/fonts/truetype/dejavu
wineQtEnvironment

# Under Wine, not run:
#   tst_stallreport  measures the event loop's stalls to a few milliseconds; Wine's timers
#                    (Windows' 15.6 ms tick) cannot be held to that.
WINE_EXCLUDED='^(tst_stallreport)$'

WORK=$(mktemp -d "$BUILD/wine-run-XXXXXX")
PIDS=""
cleanup() {
    for pid in $PIDS; do kill "$pid" 2>/dev/null || true; done
    timeout 30 "$WINESERVER" -k 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

STEPS=0
PASSED=0
step() {
    if [ "$STEPS" -gt 0 ]; then PASSED=$((PASSED + 1)); fi
    echo "== wine: $*"
    STEPS=$((STEPS + 1))
}

# Ends every Wine program. Wine numbers its processes anew after that, so the lock file of a
# copy that was ended may name a process id that a Wine service has now: it would not be
# found stale. It goes with them.
wineReset() {
    timeout 30 "$WINESERVER" -k 2>/dev/null || true
    rm -f "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Tabla/Zelvora.lock"
}
wineReset
fail() {
    echo "== wine: FAILED: $*" >&2
    echo "wine: $PASSED passed, 1 failed"
    exit 1
}

# Waits (up to $2 seconds) for the line "listening $3" in the file $1.
waitListening() {
    i=0
    while [ "$i" -lt $(($2 * 10)) ]; do
        grep -qx "listening $3" "$1" 2>/dev/null && return 0
        sleep 0.1
        i=$((i + 1))
    done
    echo "-- $1:"; cat "$1" 2>/dev/null || true
    return 1
}

# Waits (up to $1 seconds) until something listens on port $2.
waitPort() {
    i=0
    while isFree "$2"; do
        i=$((i + 1))
        [ "$i" -lt $(($1 * 10)) ] || return 1
        sleep 0.1
    done
}

# A port P with P - 5000, P, P + 5000, P + 1 and P + 5001 free on every local address, all
# from 20000 and below Linux's ports for outgoing connections (32768 on), so that no
# connection's own end (the copies', Wine's, anyone's) takes one of them while the run uses it.
isFree() { ! ss -Hltn "sport = :$1" | grep -q .; }
pickPort() {
    tries=0
    while [ "$tries" -lt 50 ]; do
        p=$((25000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 2700))
        if isFree $((p - 5000)) && isFree "$p" && isFree $((p + 5000)) && isFree $((p + 1)) \
            && isFree $((p + 5001)); then
            echo "$p"
            return 0
        fi
        tries=$((tries + 1))
    done
    return 1
}

# --- 1. The Windows build's test programs --------------------------------------------------
# (TABLA_WINE_PROGRAMS=0 leaves them out, to try the rest alone.)
if [ "${TABLA_WINE_PROGRAMS:-1}" != 0 ]; then
    step "test programs of $BUILD"
    timeout 3600 ctest --test-dir "$BUILD" --output-on-failure --timeout 600 -j"$(nproc)" \
        -E "$WINE_EXCLUDED" || fail "a Windows test program failed under Wine"
fi

# --- 2. Windows against Linux ----------------------------------------------------------------
[ -x "$LINUX_BUILD/src/tabla" ] && [ -x "$LINUX_BUILD/tests/tst_crossplay" ] ||
    fail "the Linux build $LINUX_BUILD has no tabla or tst_crossplay"
export TABLA_BOT_FAST=1

ROWS="mixed|mixed with chelebi|tabla|gulbara|tapa|chelebi"

# One side of the cross-play: $1 the holder's command (a copy with windows on port P + 1,
# which holds the lock), $2 the bot's command, $3 the test's command; each row with a bot of
# its own. The commands get their port last.
crossPlay() {
    P=$(pickPort) || fail "no free ports"
    $1 $((P + 1)) >"$WORK/holder.out" 2>&1 &
    PIDS="$PIDS $!"
    waitPort 60 $((P + 1)) || { cat "$WORK/holder.out"; fail "the copy that holds the lock does not listen"; }
    old=$IFS
    IFS='|'
    for game in $ROWS; do
        IFS=$old
        for records in "original records" "every extension"; do
            $2 "$P" >"$WORK/bot.out" 2>&1 &
            bot=$!
            waitListening "$WORK/bot.out" 60 $((P + 5000)) ||
                fail "the bot does not listen as the second copy"
            TABLA_CROSS_PORT=$P $3 "wholeGame:$game, $records" >"$WORK/test.out" 2>&1 ||
                {
                    cat "$WORK/test.out" "$WORK/bot.out"
                    ss -tanp | grep -E ":($((P - 5000))|$P|$((P + 1))|$((P + 5000)))\b" || true
                    fail "$game, $records"
                }
            grep -E '^(PASS|FAIL|SKIP).*wholeGame' "$WORK/test.out"
            grep '^game ' "$WORK/bot.out" | sed 's/^/    bot: /'
            kill "$bot" 2>/dev/null || true
            wait "$bot" 2>/dev/null || true
        done
        IFS='|'
    done
    IFS=$old
    for pid in $PIDS; do kill "$pid" 2>/dev/null || true; done
    PIDS=""
}

step "tabla.exe --bot under Wine against the Linux copy"
crossPlay "timeout 2400 $WINE $BUILD/src/tabla.exe" \
    "timeout 600 $WINE $BUILD/src/tabla.exe --bot 1" \
    "timeout 600 $LINUX_BUILD/tests/tst_crossplay"
wineReset

step "the Windows copy under Wine against tabla --bot of Linux"
mkdir -p "$WORK/runtime"
chmod 700 "$WORK/runtime"
export XDG_RUNTIME_DIR="$WORK/runtime"
crossPlay "timeout 2400 $LINUX_BUILD/src/tabla" \
    "timeout 600 $LINUX_BUILD/src/tabla --bot 1" \
    "$ROOT/tests/wine/runtest.sh $BUILD $BUILD/tests/tst_crossplay.exe"
wineReset

# --- 3. The installer ------------------------------------------------------------------------
SETUP=$(ls "$BUILD"/tabla-setup-*.exe 2>/dev/null | head -n 1)
[ -n "$SETUP" ] || fail "no installer in $BUILD (scripts/windows.sh --package)"
step "installing $(basename "$SETUP") silently"
INSTALLED="$WINEPREFIX/drive_c/Program Files/Tabla"
MENU="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Табла.lnk"
timeout 300 "$WINE" "$SETUP" /S || fail "the installer failed"
timeout 60 "$WINESERVER" -w || true
for f in tabla.exe uninstall.exe LICENSE.txt README.txt; do
    [ -f "$INSTALLED/$f" ] || fail "the installer left no $f"
done
[ -f "$MENU" ] || fail "no Start-menu entry"
timeout 60 "$WINE" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tabla' \
    /v DisplayVersion | grep -q "$(basename "$SETUP" .exe | sed 's/^tabla-setup-//')" ||
    fail "no uninstall entry with the version"

step "the installed program starts and listens"
P=$(pickPort) || fail "no free ports"
timeout 120 "$WINE" "C:\\Program Files\\Tabla\\tabla.exe" "$P" >"$WORK/installed.out" 2>&1 &
PROGRAM=$!
PIDS="$PIDS $PROGRAM"
i=0
until ! isFree "$P"; do
    i=$((i + 1))
    [ "$i" -lt 600 ] || { cat "$WORK/installed.out"; fail "the installed program does not listen on $P"; }
    sleep 0.1
done
kill "$PROGRAM" 2>/dev/null || true
wineReset
PIDS=""

step "uninstalling silently"
timeout 300 "$WINE" "$INSTALLED/uninstall.exe" /S || fail "the uninstaller failed"
# The uninstaller runs on from a copy of itself in the temporary folder.
i=0
while [ -e "$INSTALLED" ] || [ -e "$MENU" ]; do
    i=$((i + 1))
    [ "$i" -lt 600 ] || fail "the uninstaller left $(ls "$INSTALLED" "$MENU" 2>&1 | tr '\n' ' ')"
    sleep 0.1
done
if timeout 60 "$WINE" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tabla' >/dev/null 2>&1; then
    fail "the uninstall entry is left"
fi
PASSED=$((PASSED + 1))
# Each step above passed (the first failure ends the run).
echo "wine: $PASSED passed, 0 failed"
