// Board model: reading rows, the starting positions of the four games, and the row-number
// functions that turn a local move into its destination and a partner's move into the
// local view.
#include "engine.h"
#include "rowbits.h"

#include <algorithm>
#include <span>

namespace tabla {

namespace {

// One filled row of a starting position: ids first..last, in ascending order from slot 1.
struct StartRow
{
    int Row;
    int First;
    int Last;
};

// Tabla and Chelebi share one position; the rows are filled in this order.
constexpr StartRow TablaStart[] = {
    { 24, 1, 2 },
    { 6, 3, 7 },
    { 8, 8, 10 },
    { 13, 11, 15 },
    { 12, 16, 20 },
    { 17, 21, 23 },
    { 19, 24, 28 },
    { 1, 29, 30 },
};
constexpr StartRow GulbaraStart[] = { { 24, 1, 15 }, { 12, 16, 30 } };
constexpr StartRow TapaStart[] = { { 24, 1, 15 }, { 1, 16, 30 } };

// A mapped row number that is not a row of the board becomes 0 ("no row").
int rowOrZero(int row)
{
    return isValidRow(row) ? row : 0;
}

} // namespace

// Row reading ---------------------------------------------------------------------------

// A value that is not a row 1..28 reads as an empty row: 0.
int Engine::topChecker(int row) const
{
    // The first non-zero slot from 16 down to 1.
    return isValidRow(row) ? rowbits::top(m_board[row]) : 0;
}

// A value that is not a row 1..28 reads as an empty row: 0.
int Engine::checkerCount(int row) const
{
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
    setUpByHand();
}

void Engine::setRowIds(int row, const QList<int> &ids)
{
    if (!isValidRow(row))
        return;
    m_board[row].checkers.fill(0);
    for (int s = 1; s <= std::min<int>(int(ids.size()), SlotCount); ++s)
        m_board[row].slot(s) = quint8(qBound(0, ids[s - 1], 255));
    layoutRow(row);
    setUpByHand();
}

void Engine::setSlot(int row, int slot, int id)
{
    // Row 0 is the board's unused element; a test may fill it to show nothing reads it.
    if (row >= 0 && row <= RowCount && slot >= 1 && slot <= SlotCount)
        m_board[size_t(row)].slot(slot) = quint8(qBound(0, id, 255));
    setUpByHand();
}

void Engine::setPosition(const model::Position &pos)
{
    m_gameMode = pos.mode();
    m_referee.setPosition(pos); // the referee follows this set-up
    for (BoardRow &row : m_board)
        row.checkers.fill(0);
    int nextMine = 1;
    int nextPartner = FirstPartnerId;
    for (int row = 1; row <= RowCount; ++row) {
        for (int slot = 1; slot <= pos.count(row); ++slot) {
            const bool mine = pos.sideAt(row, slot) == model::Side::Mine;
            m_board[row].slot(slot) = quint8(mine ? nextMine++ : nextPartner++);
        }
        layoutRow(row);
    }
}

// Starting positions ----------------------------------------------------------------------

void Engine::setupBoard()
{
    // Empty every slot (also the unused row 0); the rectangles stay as the painting left them.
    for (BoardRow &row : m_board)
        row.checkers.fill(0);

    auto fill = [this](std::span<const StartRow> rows) {
        for (const StartRow &start : rows) {
            BoardRow &row = m_board[start.Row];
            int slot = 1;
            for (int id = start.First; id <= start.Last; ++id)
                row.slot(slot++) = quint8(id);
            // The view stacks each row's images as soon as the row is filled.
            layoutRow(start.Row);
        }
    };

    switch (m_gameMode) {
    case GameMode::Gulbara:
        fill(GulbaraStart);
        break;
    case GameMode::Tapa:
        fill(TapaStart);
        break;
    case GameMode::Tabla:
    case GameMode::Chelebi:
    default:
        fill(TablaStart);
        break;
    }
}

// Row numbers of a move ---------------------------------------------------------------------

// A from that is not a row 1..28 or a die that is not 1..6 gives 0 (no row).
int Engine::targetRow(int from, int die)
{
    if (!isValidRow(from) || !isValidDie(die))
        return 0;
    if (from == MyBar)
        return 25 - die;
    const int to = from - die;
    return to <= 0 ? MyTray : to;
}

// A value that is not a row 1..28 gives 0, and so does a row whose mapping falls off the
// board (the partner never moves from its trays or from our bar: 25, 26, 28 in Tabla).
int Engine::mapPartnerFrom(int row) const
{
    if (!isValidRow(row))
        return 0;
    if (m_gameMode == GameMode::Gulbara)
        return row <= 12 ? row + 12 : row - 12;
    if (row == MyBar)
        return PartnerBar;
    return rowOrZero(25 - row);
}

// A value that is not a row 1..28 gives 0, and so does a row whose mapping falls off the
// board (25, 26, 27 in Tabla: nobody moves onto a bar or onto our tray).
int Engine::mapPartnerTo(int row) const
{
    if (!isValidRow(row))
        return 0;
    if (row == MyTray)
        return PartnerTray;
    if (m_gameMode == GameMode::Gulbara)
        return row <= 12 ? row + 12 : row - 12;
    return rowOrZero(25 - row);
}

// Invariants ----------------------------------------------------------------------------------

QString Engine::checkBoardInvariants() const
{
    std::array<int, CheckerIdCount + 1> seenOn {}; // the row holding each id, 0 if none yet
    int placed = 0;

    for (int s = 1; s <= SlotCount; ++s) {
        if (m_board[0].slot(s) != 0)
            return QStringLiteral("the unused row 0 holds a checker");
    }

    for (int row = 1; row <= RowCount; ++row) {
        const BoardRow &r = m_board[row];
        int count = 0;
        bool gap = false;
        for (int s = 1; s <= SlotCount; ++s) {
            const int id = r.slot(s);
            if (id == 0) {
                gap = true;
                continue;
            }
            if (gap)
                return QStringLiteral("row %1 has an empty slot under a checker").arg(row);
            if (!isValidCheckerId(id))
                return QStringLiteral("row %1 holds the invalid id %2").arg(row).arg(id);
            if (seenOn[id] != 0)
                return QStringLiteral("id %1 lies on row %2 and on row %3")
                    .arg(id)
                    .arg(seenOn[id])
                    .arg(row);
            seenOn[id] = row;
            ++placed;
            ++count;
            if ((row == MyBar || row == MyTray) && !isMine(id))
                return QStringLiteral("row %1 holds the partner's id %2").arg(row).arg(id);
            if ((row == PartnerBar || row == PartnerTray) && !isPartners(id))
                return QStringLiteral("row %1 holds the local id %2").arg(row).arg(id);
        }

        // A point holds one side only; in Tapa the other side may have exactly one
        // checker there, pinned in slot 1 under the checkers of the side on top.
        if (row <= 24 && count > 1) {
            const bool topMine = isMine(r.slot(count));
            for (int s = 1; s < count; ++s) {
                if (isMine(r.slot(s)) == topMine)
                    continue;
                if (m_gameMode != GameMode::Tapa)
                    return QStringLiteral("point %1 holds checkers of both sides").arg(row);
                if (s != 1)
                    return QStringLiteral("point %1 has a pinned checker above slot 1").arg(row);
            }
        }
    }

    // Before the first game is set up the board is empty, which is sound.
    if (placed != 0 && placed != CheckerIdCount) {
        for (int id = 1; id <= CheckerIdCount; ++id) {
            if (seenOn[id] == 0)
                return QStringLiteral("id %1 lies on no row").arg(id);
        }
    }
    return {};
}

} // namespace tabla
