#include "modelengine.h"

#include "boardfixture.h"

namespace tabla::testsupport {

using model::Position;
using model::Side;

void layOut(Engine &e, const Position &pos)
{
    e.setGameMode(pos.mode());
    BoardFiller board(e);
    for (int row = 1; row <= RowCount; ++row) {
        for (int slot = 1; slot <= pos.count(row); ++slot)
            board.push(row, pos.sideAt(row, slot) == Side::Mine);
    }
}

std::optional<Position> readBack(const Engine &e)
{
    Position pos = Position::empty(e.gameMode());
    for (int row = 1; row <= RowCount; ++row) {
        for (int slot = 1; slot <= SlotCount; ++slot) {
            const int id = e.board()[row].slot(slot);
            if (id == 0)
                continue;
            if (!pos.push(row, isMine(id) ? Side::Mine : Side::Partner))
                return std::nullopt;
        }
    }
    return pos;
}

} // namespace tabla::testsupport
