/*
 * Makes test positions from a seed. Every choice is drawn from one Dice in a fixed order, so a
 * draw added, dropped or moved shifts all that follow for the same seed. randomPositions plays
 * through randomMoveRow and mirrors the board after each turn, so the side to move is always
 * Side::Mine; randomEndgames puts the checkers down directly, without play.
 */
#include "modelrandom.h"

#include <utility>

namespace tabla::testsupport {

model::Position parsePosition(const QString &text)
{
    QString error;
    const std::optional<model::Position> pos = model::Position::fromText(text, &error);
    if (!pos)
        qFatal("bad position in a test table: %s: %s", qPrintable(text), qPrintable(error));
    return *pos;
}

using namespace tabla::model;

int randomMoveRow(const Position &pos, int die, Dice &dice)
{
    // Returns before any draw, so a die that cannot be played uses up nothing of the random
    // sequence.
    if (!isPlayable(pos, die))
        return 0;
    QList<int> rows;
    for (int row = 1; row <= RowCount; ++row) {
        if (canMove(pos, row, die))
            rows.append(row);
    }
    return rows.isEmpty() ? 0 : rows[dice.below(int(rows.size()))];
}

QList<Position> randomPositions(int count, quint64 seed)
{
    Dice dice(seed);
    QList<Position> positions;
    int game = 0;
    Position pos = Position::start(GameMode(game % 4));
    int turnsWithoutMove = 0;
    while (positions.size() < count) {
        const int a = dice.die();
        const int b = dice.die();
        QList<int> dies = a == b ? QList<int> { a, a, a, a } : QList<int> { a, b };
        // The dies are tried in list order, and the first move can decide whether the second die
        // is playable, so both orders must occur.
        if (a != b && dice.below(2) == 1)
            std::swap(dies[0], dies[1]);
        bool over = false;
        ++turnsWithoutMove;
        for (int die : dies) {
            const int row = randomMoveRow(pos, die, dice);
            if (row == 0)
                continue;
            turnsWithoutMove = 0;
            pos.applyMove(row, die);
            positions.append(pos);
            if (pos.hasWon(Side::Mine)) {
                over = true;
                break;
            }
        }
        // Any move sets the count back to 0, so a game is given up on the 21st turn in a row, both
        // sides counted together, in which nothing moved.
        if (over || turnsWithoutMove > 20) {
            turnsWithoutMove = 0;
            ++game;
            pos = Position::start(GameMode(game % 4));
        } else {
            pos = pos.mirrored(); // the partner's turn
            positions.append(pos);
        }
    }
    // The size is tested only between turns, and a double can add five positions (four moves and
    // the mirrored one), so the surplus is cut off.
    positions.resize(count);
    return positions;
}

QList<Position> randomEndgames(int count, quint64 seed)
{
    Dice dice(seed);
    QList<Position> positions;
    while (positions.size() < count) {
        const auto mode = GameMode(dice.below(4));
        Position pos = Position::empty(mode);
        const int mine = dice.below(CheckersPerSide) + 1;
        for (int i = 0; i < mine; ++i) {
            const int where = dice.below(20);
            // Of the 20 values, 0 to 15 give a home point (rows 1 to 6), 16 to 18 give rows 7 to
            // 12, and 19 gives the bar, or a home point again in Gulbara.
            const int row = where < 16      ? dice.below(6) + 1
                : where < 19                ? dice.below(6) + 7
                : mode == GameMode::Gulbara ? dice.below(6) + 1
                                            : MyBar;
            pos.push(row, Side::Mine);
        }
        pos.push(MyTray, Side::Mine, CheckersPerSide - mine);
        const int partners = dice.below(CheckersPerSide) + 1;
        for (int i = 0; i < partners; ++i) {
            // A point that cannot take the checker (another side's stack outside Tapa) is
            // passed over: that checker is borne off.
            if (!pos.push(dice.below(PointCount) + 1, Side::Partner))
                pos.push(PartnerTray, Side::Partner);
        }
        pos.push(PartnerTray, Side::Partner, CheckersPerSide - pos.total(Side::Partner));
        positions.append(pos);
    }
    return positions;
}

} // namespace tabla::testsupport
