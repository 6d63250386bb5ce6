// The game model's positions laid out on the current engine's board and read back from it,
// for tests that hold the model against the engine.
#pragma once

#include "engine/engine.h"
#include "model/position.h"

namespace tabla::model::test {

// The engine's board and mode for `pos`: checker ids 1, 2, 3 ... for mine and 16, 17 ... for
// the partner's, in row order from slot 1 up.
inline void layOut(Engine &e, const Position &pos)
{
    e.gameMode = GameMode(int(pos.mode()));
    for (BoardRow &row : e.board)
        row.checkers.fill(0);
    int nextMine = 1;
    int nextPartner = FirstPartnerId;
    for (int row = 1; row <= RowCount; ++row) {
        for (int slot = 1; slot <= pos.count(row); ++slot)
            e.board[row].slot(slot)
                = quint8(pos.sideAt(row, slot) == Side::Mine ? nextMine++ : nextPartner++);
    }
}

// The position on the engine's board; nothing when the board holds what no position can.
inline std::optional<Position> readBack(const Engine &e)
{
    Position pos = Position::empty(GameMode(int(e.gameMode)));
    for (int row = 1; row <= RowCount; ++row) {
        for (int slot = 1; slot <= SlotCount; ++slot) {
            const int id = e.board[row].slot(slot);
            if (id == 0)
                continue;
            if (!pos.push(row, isMine(id) ? Side::Mine : Side::Partner))
                return std::nullopt;
        }
    }
    return pos;
}

} // namespace tabla::model::test
