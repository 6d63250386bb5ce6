// Builds board positions for engine tests from a short text, so a table row can hold a
// whole position.
//
// A position is a list of rows separated by spaces. Each row is either
//   "<row>:<sides>"  the row's checkers from slot 1 upwards, 'm' for a local checker and
//                    'p' for a partner's; ids are handed out in order of appearance,
//                    1, 2, 3 ... to local checkers and 16, 17, 18 ... to the partner's;
//   "<row>=<ids>"    the row's slots from slot 1 upwards as explicit ids separated by
//                    commas (0 leaves a slot empty), for positions that break the rules.
// Example: "6:mm 5:pm" puts ids 1 and 2 on row 6 and, on row 5, the partner's id 16 pinned
// under the local id 3.
#pragma once

#include "engine/engine.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace tabla::test {

inline void clearBoard(Engine &e)
{
    for (BoardRow &row : e.board)
        row.checkers.fill(0);
}

inline void setPosition(Engine &e, GameMode mode, const QString &position)
{
    e.gameMode = mode;
    clearBoard(e);
    int nextMine = 1;
    int nextPartner = FirstPartnerId;
    const QStringList rows = position.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &entry : rows) {
        const bool explicitIds = entry.contains(QLatin1Char('='));
        const QStringList parts = entry.split(explicitIds ? QLatin1Char('=') : QLatin1Char(':'));
        bool ok = false;
        const int row = parts.value(0).toInt(&ok);
        if (!ok || row < 0 || row > RowCount || parts.size() != 2)
            throw std::invalid_argument("bad row in position: " + entry.toStdString());
        int slot = 1;
        auto put = [&](int id) {
            if (slot > SlotCount)
                throw std::invalid_argument("more than 16 checkers: " + entry.toStdString());
            e.board[row].slot(slot++) = quint8(id);
        };
        if (explicitIds) {
            for (const QString &id : parts[1].split(QLatin1Char(',')))
                put(id.toInt());
            continue;
        }
        for (QChar side : parts[1]) {
            if (side == QLatin1Char('m')) {
                if (nextMine >= FirstPartnerId)
                    throw std::invalid_argument("more than 15 local checkers");
                put(nextMine++);
            } else if (side == QLatin1Char('p')) {
                if (nextPartner > CheckerIdCount)
                    throw std::invalid_argument("more than 15 partner checkers");
                put(nextPartner++);
            } else {
                throw std::invalid_argument("bad side in position: " + entry.toStdString());
            }
        }
    }
}

// Replaces whole rows of the current board, given as "<row>=<ids>" (see above); rows not
// named keep their checkers. For breaking a set-up position in one place.
inline void overwriteRows(Engine &e, const QString &rows)
{
    for (const QString &entry : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char('='));
        bool ok = false;
        const int row = parts.value(0).toInt(&ok);
        if (!ok || row < 0 || row > RowCount || parts.size() != 2)
            throw std::invalid_argument("bad row in overwrite: " + entry.toStdString());
        const QStringList ids = parts[1].split(QLatin1Char(','));
        if (ids.size() > SlotCount)
            throw std::invalid_argument("more than 16 checkers: " + entry.toStdString());
        e.board[row].checkers.fill(0);
        for (int s = 1; s <= ids.size(); ++s)
            e.board[row].slot(s) = quint8(ids[s - 1].toInt());
    }
}

// The ids of a row from slot 1 up to its last occupied slot.
inline QList<int> rowIds(const Engine &e, int row)
{
    QList<int> ids;
    int last = 0;
    for (int s = 1; s <= SlotCount; ++s) {
        if (e.board[row].slot(s) != 0)
            last = s;
    }
    for (int s = 1; s <= last; ++s)
        ids.append(e.board[row].slot(s));
    return ids;
}

} // namespace tabla::test
