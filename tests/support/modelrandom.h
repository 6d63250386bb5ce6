// Random positions of the game model that real games reach: random legal moves for both
// sides from the starting positions, from a fixed seed, so every run sees the same ones.
#pragma once

#include "model/rules.h"

#include <QList>
#include <random>

namespace tabla::testsupport {

// A small deterministic random source (std::mt19937_64 is the same on every platform; the
// standard distributions are not, so values are taken modulo n).
class Dice
{
public:
    explicit Dice(quint64 seed)
        : m_engine(seed)
    { }
    int below(int n) { return int(m_engine() % quint64(n)); }
    int die() { return below(6) + 1; }

private:
    std::mt19937_64 m_engine;
};

// A legal move of the local player with `die`, chosen at random; 0 when the die is not playable.
int randomMoveRow(const model::Position &pos, int die, Dice &dice);

// `count` positions met in random games of all four games: each side in turn throws two dice
// (four moves of a double) and plays random legal moves; every position after a move is kept,
// seen from the side that just moved or, after a turn, from the side to move. A game that is
// won starts the next game, and so does one where neither side can move any more (in Tapa
// each side may pin the other's last checkers on its starting point).
QList<model::Position> randomPositions(int count, quint64 seed);

// `count` positions near the end of a game, where bearing off decides: most of the local
// player's checkers spread over the home points, now and then one or two still outside or on
// the bar, the rest borne off; the partner's anywhere a checker of its may stand (pinned under
// mine or pinning mine in Tapa). Not all of them arise in play, but every one is a position
// the board can hold.
QList<model::Position> randomEndgames(int count, quint64 seed);

// A position of a test table in the text notation; a bad text stops the test program with
// the parser's message.
model::Position parsePosition(const QString &text);

} // namespace tabla::testsupport
