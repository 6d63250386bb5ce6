// The history of one session as this copy saw it: every record it sent and received and the
// position after every change of the board (a game set up, a move applied), in order. A
// value list: what a saved game or a replay for the partner is built from.
#pragma once

#include "model/position.h"
#include "protocol/record.h"

#include <QList>

namespace tabla {

class SessionHistory
{
public:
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

    void noteSent(const Record &record) { m_entries.append({ Entry::Kind::Sent, record, {} }); }
    void noteReceived(const Record &record)
    {
        m_entries.append({ Entry::Kind::Received, record, {} });
    }
    void notePosition(const model::Position &position)
    {
        m_entries.append({ Entry::Kind::Position, {}, position });
    }
    // A new session begins with the entry noted last (the handshake that opens it): what
    // came before belonged to an earlier session.
    void startWithLast();
    void clear() { m_entries.clear(); }

private:
    QList<Entry> m_entries;
};

} // namespace tabla
