/*
 * Filters the one ordered entry list into copies by kind, and cuts it down to its newest entry
 * when a session begins.
 */
#include "history.h"

namespace tabla {

QList<Record> SessionHistory::records(Entry::Kind kind) const
{
    QList<Record> out;
    for (const Entry &entry : m_entries) {
        if (entry.kind == kind)
            out.append(entry.record);
    }
    return out;
}

QList<model::Position> SessionHistory::positions() const
{
    QList<model::Position> out;
    for (const Entry &entry : m_entries) {
        if (entry.kind == Entry::Kind::Position)
            out.append(entry.position);
    }
    return out;
}

void SessionHistory::startWithLast()
{
    // Five entries lose the first four; an empty list must not get here, its count would be -1.
    if (m_entries.size() > 1)
        m_entries.remove(0, m_entries.size() - 1);
    m_truncated = false;
}

} // namespace tabla
