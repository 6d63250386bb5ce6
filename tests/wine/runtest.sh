#!/bin/sh
# Runs one cross-built test program under Wine, for CTest (tests/CMakeLists.txt):
#   runtest.sh BUILD PROGRAM.exe [ARGUMENTS...]
# A Windows program whose standard error is no console sends QtTest's log to the debugger, so
# the log goes to a file, printed when the program has ended; the exit code is the program's.
# Bounded in time: a hung Wine is killed.
set -u
BUILD=$1
program=$2
shift 2
. "$(dirname "$0")/wineenv.sh"
wineQtEnvironment
log=$(mktemp "$BUILD/wine-test-XXXXXX.txt")
timeout --kill-after=15 "${TABLA_WINE_TEST_TIMEOUT:-580}" "$WINE" "$program" -o "Z:$log,txt" "$@"
rc=$?
cat "$log"
rm -f "$log"
[ "$rc" = 124 ] && echo "runtest.sh: $(basename "$program") did not end in time under Wine"
exit "$rc"
