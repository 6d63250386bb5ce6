# The outside judge of tools/strength.cpp, run inside GNU Backgammon: gnubg -t -q -p gnubg_judge.py
#
# Reads requests on standard input, one a line, and answers each with one line that starts
# with "= " (everything else gnubg prints is to be skipped):
#   E b1;b2;...    for each board, the cubeless equity of the player on roll by gnubg's 0-ply
#                  evaluator, a mars (gammon) counted 2 points and a backgammon no more than a
#                  mars: 2 P(win) - 1 + P(win gammon) - P(lose gammon)
#   Q              ends the judge
# A board is 50 numbers separated by commas: the checkers of the side that has just played
# (not on roll), then those of the side on roll, each side in its own point numbers, 1..24 and
# its bar as the 25th. The equities are written with six decimals, separated by blanks.
import sys

import gnubg

CUBE = gnubg.cubeinfo(1, -1, 0)
ZERO_PLY = gnubg.evalcontext(0, 0, 1, 0, 0.0)


def equity(numbers):
    board = (numbers[:25], numbers[25:])
    p = gnubg.evaluate(board, CUBE, ZERO_PLY)
    return 2.0 * p[0] - 1.0 + p[1] - p[3]


def main():
    out = sys.stdout
    out.write("= ready\n")
    out.flush()
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        if line == "Q":
            break
        if line.startswith("E "):
            values = []
            for text in line[2:].split(";"):
                numbers = [int(n) for n in text.split(",")]
                if len(numbers) != 50:
                    values = None
                    break
                values.append("%.6f" % equity(numbers))
            out.write("= " + (" ".join(values) if values is not None else "error") + "\n")
        else:
            out.write("= error\n")
        out.flush()


main()
