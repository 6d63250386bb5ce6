// The board of checker ids: which picture shows which checker on which row. It follows the
// game's position (Game) and is never asked about a rule; the ids only name the pictures.
#include "engine.h"
#include "rowbits.h"

#include <algorithm>
#include <cassert>
#include <span>

namespace tabla {

// Row reading ---------------------------------------------------------------------------

// Rows are trusted here (1..28, asserted); a release build reads any other value as an
// empty row.
int Engine::topChecker(int row) const
{
    assert(isValidRow(row));
    // The first non-zero slot from 16 down to 1.
    return isValidRow(row) ? rowbits::top(m_board[row]) : 0;
}

int Engine::checkerCount(int row) const
{
    assert(isValidRow(row));
    return isValidRow(row) ? rowbits::count(m_board[row]) : 0;
}

// An id that is not 1..30 lies on no row: 0. Only rows 1..28 are searched.
int Engine::rowOfChecker(int id) const
{
    if (!isValidCheckerId(id))
        return 0;
    for (int row = 1; row <= RowCount; ++row) {
        for (quint8 slotId : m_board[row].checkers) {
            if (slotId == id)
                return row;
        }
    }
    return 0;
}

// Set-up -------------------------------------------------------------------------------------

void Engine::clearBoard()
{
    for (BoardRow &row : m_board)
        row.checkers.fill(0);
}

void Engine::setRowIds(int row, const QList<int> &ids)
{
    if (!isValidRow(row))
        return;
    m_board[row].checkers.fill(0);
    for (int s = 1; s <= std::min<int>(int(ids.size()), SlotCount); ++s)
        m_board[row].slot(s) = quint8(qBound(0, ids[s - 1], 255));
    layoutRow(row);
}

void Engine::setSlot(int row, int slot, int id)
{
    // Row 0 is the board's unused element; a test may fill it to show nothing reads it.
    if (row >= 0 && row <= RowCount && slot >= 1 && slot <= SlotCount)
        m_board[size_t(row)].slot(slot) = quint8(qBound(0, id, 255));
}

void Engine::setPosition(const model::Position &pos)
{
    m_referee.setPosition(pos); // the referee follows this set-up
    layOut(pos);
}

// The checker ids are the pictures' names: the local player's checkers get 1, 2, ... and the
// partner's 16, 17, ... row by row, slot 1 first; the rows named in `firstRows` in that order,
// then the others from row 1 up.
void Engine::layOut(const model::Position &pos, std::span<const int> firstRows)
{
    m_game.setPosition(pos);
    // Empty every slot (also the unused row 0); the rectangles stay as the painting left them.
    for (BoardRow &row : m_board)
        row.checkers.fill(0);
    int nextMine = 1;
    int nextPartner = FirstPartnerId;
    const auto fill = [&](int row) {
        for (int slot = 1; slot <= pos.count(row); ++slot) {
            const bool mine = pos.sideAt(row, slot) == model::Side::Mine;
            m_board[row].slot(slot) = quint8(mine ? nextMine++ : nextPartner++);
        }
        // The view stacks each row's images as soon as the row is filled.
        layoutRow(row);
    };
    for (int row : firstRows)
        fill(row);
    for (int row = 1; row <= RowCount; ++row) {
        if (std::find(firstRows.begin(), firstRows.end(), row) == firstRows.end())
            fill(row);
    }
    m_history.notePosition(pos);
    updatePipLabel();
}

void Engine::setupBoard()
{
    // A new game hands out the pictures from the local player's back checkers on 24 on, then
    // the partner's rows from its home board on: p1, p2 stand on 24 and p29, p30 on 1.
    static constexpr int NewGameRows[] = { 24, 6, 8, 13, 12, 17, 19, 1 };
    layOut(model::Position::start(m_game.mode()), NewGameRows);
}

} // namespace tabla
