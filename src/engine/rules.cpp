// Move legality for the local player. The rules live in the game model; the engine asks them
// about the position its board of checker ids holds.
#include "engine.h"
#include "model/rules.h"

namespace tabla {

namespace {

std::optional<model::Position> readPosition(const Engine::Board &board, GameMode mode)
{
    model::Position pos = model::Position::empty(mode);
    for (int row = 1; row <= RowCount; ++row) {
        for (int s = 1; s <= SlotCount; ++s) {
            const int id = board[row].slot(s);
            if (id == 0)
                continue;
            if (!pos.push(row, isMine(id) ? model::Side::Mine : model::Side::Partner))
                return std::nullopt;
        }
    }
    return pos;
}

} // namespace

// The rules are asked several times for one board (every die after every move, every row
// under the pointer), so the position read last is kept with the slots it was read from and
// read again only when they changed.
const std::optional<model::Position> &Engine::position() const
{
    PositionCache &cache = m_positionCache;
    bool same = cache.valid && cache.mode == m_gameMode;
    for (int row = 1; same && row <= RowCount; ++row)
        same = cache.rows[row] == m_board[row].checkers;
    if (!same) {
        cache.position = readPosition(m_board, m_gameMode);
        cache.mode = m_gameMode;
        for (int row = 1; row <= RowCount; ++row)
            cache.rows[row] = m_board[row].checkers;
        cache.valid = true;
    }
    return cache.position;
}

// A row that is not 1..28 (0 is "no row") or a die that is not 1..6 gives false, and so does
// a board that no game could have left.
bool Engine::canMove(int row, int die) const
{
    const auto &pos = position();
    return pos && model::canMove(*pos, row, die);
}

bool Engine::canEnter(int die) const
{
    const auto &pos = position();
    return pos && model::canEnter(*pos, die);
}

bool Engine::canBearOff(int row, int die) const
{
    const auto &pos = position();
    return pos && model::canBearOff(*pos, row, die);
}

bool Engine::isPlayable(int die) const
{
    const auto &pos = position();
    return pos && model::isPlayable(*pos, die);
}

} // namespace tabla
