#include "boardfixture.h"

#include <QStringList>
#include <stdexcept>
#include <string>

namespace tabla::testsupport {

namespace {

// The row number before the separator of a "<row>:..." or "<row>=..." entry.
int rowOf(const QStringList &parts, const QString &entry, const char *what)
{
    bool ok = false;
    const int row = parts.value(0).toInt(&ok);
    // Row 0 is accepted as well as RowCount. Requiring exactly two parts is what lets the callers
    // index parts[1] without a check.
    if (!ok || row < 0 || row > RowCount || parts.size() != 2)
        throw std::invalid_argument(std::string("bad row in ") + what + ": " + entry.toStdString());
    return row;
}

} // namespace

BoardFiller::BoardFiller(Engine &e)
    : m_e(e)
{
    clearBoard(e);
}

void BoardFiller::push(int row, bool mine)
{
    if (mine) {
        if (m_nextMine >= FirstPartnerId)
            throw std::invalid_argument("more than 15 local checkers");
        pushId(row, m_nextMine++);
    } else {
        if (m_nextPartner > CheckerIdCount)
            throw std::invalid_argument("more than 15 partner checkers");
        pushId(row, m_nextPartner++);
    }
}

void BoardFiller::pushId(int row, int id)
{
    // Only the height is checked, so row itself must already lie in 0..RowCount. An id of 0 still
    // uses up a slot: 16, 0, 3 fills slots 1 to 3 with a gap in the middle.
    if (m_top[size_t(row)] >= SlotCount)
        throw std::invalid_argument("more than 16 checkers on row " + std::to_string(row));
    m_e.setSlot(row, ++m_top[size_t(row)], quint8(id));
}

void clearBoard(Engine &e)
{
    e.clearBoard();
}

void layOutPictures(Engine &e, GameMode mode, const QString &position)
{
    e.setGameMode(mode);
    BoardFiller board(e);
    for (const QString &entry : position.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool explicitIds = entry.contains(QLatin1Char('='));
        const QStringList parts = entry.split(explicitIds ? QLatin1Char('=') : QLatin1Char(':'));
        const int row = rowOf(parts, entry, "position");
        if (explicitIds) {
            for (const QString &id : parts[1].split(QLatin1Char(',')))
                board.pushId(row, id.toInt());
            continue;
        }
        for (QChar side : parts[1]) {
            if (side != QLatin1Char('m') && side != QLatin1Char('p'))
                throw std::invalid_argument("bad side in position: " + entry.toStdString());
            board.push(row, side == QLatin1Char('m'));
        }
    }
}

void overwriteRows(Engine &e, const QString &rows)
{
    for (const QString &entry : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char('='));
        const int row = rowOf(parts, entry, "overwrite");
        const QStringList ids = parts[1].split(QLatin1Char(','));
        // Checked before the row is emptied, so an overlong entry leaves its row as it was.
        if (ids.size() > SlotCount)
            throw std::invalid_argument("more than 16 checkers: " + entry.toStdString());
        e.setRowIds(row, {});
        for (int s = 1; s <= ids.size(); ++s)
            e.setSlot(row, s, quint8(ids[s - 1].toInt()));
    }
}

QList<int> rowIds(const Engine &e, int row)
{
    QList<int> ids;
    int last = 0;
    for (int s = 1; s <= SlotCount; ++s) {
        if (e.board()[row].slot(s) != 0)
            last = s;
    }
    // Gaps below the top checker come back as 0, and an empty row gives an empty list.
    for (int s = 1; s <= last; ++s)
        ids.append(e.board()[row].slot(s));
    return ids;
}

void place(Engine &e, const RowCounts &mine, const RowCounts &partners)
{
    model::Position pos = model::Position::empty(e.gameMode());
    for (const auto &[row, count] : mine) {
        if (count > 0 && !pos.push(row, model::Side::Mine, count))
            qFatal("place: row %d cannot take %d local checkers", row, count);
    }
    for (const auto &[row, count] : partners) {
        if (count > 0 && !pos.push(row, model::Side::Partner, count))
            qFatal("place: row %d cannot take %d partner checkers", row, count);
    }
    e.setPosition(pos);
    // A board placed by hand: the partner's records are not judged against it.
    e.setUpReferee([](Referee &referee) { referee.stop(); });
}

RowCounts inOtherView(GameMode mode, const RowCounts &rows)
{
    RowCounts out;
    for (const auto &[row, count] : rows)
        out << qMakePair(mirrorRow(mode, row), count);
    return out;
}

void placeMirrored(Engine &a, Engine &b, const RowCounts &mineOfA, const RowCounts &partnersOfA)
{
    place(a, mineOfA, partnersOfA);
    place(b, inOtherView(a.gameMode(), partnersOfA), inOtherView(a.gameMode(), mineOfA));
}

} // namespace tabla::testsupport
