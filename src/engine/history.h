// The history of one session as this copy saw it: every record it sent and received and the
// game's position after every change (a game set up, a move made or taken), in order. A
// plain list of values, for tests and tools to read.
#pragma once

#include "model/position.h"
#include "protocol/record.h"

#include <QList>

namespace tabla {

class SessionHistory
{
public:
    // A session keeps at most this many entries (a long evening of games with chat stays far
    // below it). A partner that floods the link with records cannot make the history grow
    // without end: what comes beyond the bound is not kept, and complete() says so.
    static constexpr qsizetype MaxEntries = qsizetype(1) << 18;

    struct Entry
    {
        enum class Kind : quint8 { Sent, Received, Position };
        Kind kind = Kind::Sent;
        Record record; // Sent and Received
        model::Position position; // Position, in this copy's view
        bool operator==(const Entry &) const = default;
    };

    const QList<Entry> &entries() const { return m_entries; }
    // The records of one direction alone, in order.
    QList<Record> records(Entry::Kind kind) const;
    // The positions alone, in order.
    QList<model::Position> positions() const;

    // False once an entry of the session was not kept (the bound was reached).
    bool complete() const { return !m_truncated; }

    void noteSent(const Record &record) { note({ Entry::Kind::Sent, record, {} }); }
    void noteReceived(const Record &record) { note({ Entry::Kind::Received, record, {} }); }
    void notePosition(const model::Position &position)
    {
        note({ Entry::Kind::Position, {}, position });
    }
    // A new session begins with the entry noted last (the handshake that opens it): what
    // came before belonged to an earlier session.
    void startWithLast();
    void clear()
    {
        m_entries.clear();
        m_truncated = false;
    }

private:
    void note(Entry &&entry)
    {
        if (m_entries.size() >= MaxEntries) {
            m_truncated = true;
            return;
        }
        m_entries.append(std::move(entry));
    }

    QList<Entry> m_entries;
    bool m_truncated = false;
};

} // namespace tabla
