// Two copies of the game in one program joined without a network: what one copy sends
// reaches the other as the same bytes a connection would carry, framed and read back record
// by record, in order. A record is delivered only after the sender's call has returned
// (from the event loop, or by deliver()), so each copy finishes what it is doing before the
// other sees the record, as over a real connection.
#pragma once

#include "engine/linkport.h"
#include "protocol/record.h"

#include <QByteArray>
#include <QObject>

namespace tabla::bot {

class LocalLink : public QObject
{
    Q_OBJECT
public:
    enum class End : quint8 { First, Second };

    // With autoDeliver the records go from the event loop; without, only deliver() moves
    // them (tests that run both copies step by step).
    LocalLink(LinkPort &first, LinkPort &second, bool autoDeliver = true, QObject *parent = nullptr);

    // A record sent by the copy at `from`.
    void send(End from, const Record &record);
    // Delivers everything on its way, including what the receivers send in answer, until
    // nothing is left. Returns the number of records delivered.
    int deliver();
    // Nothing more is delivered or taken; what is on its way is dropped.
    void close();
    bool isClosed() const { return m_closed; }
    // Bytes on their way in both directions.
    qsizetype inFlight() const;

private:
    void scheduleDelivery();

    LinkPort &m_first;
    LinkPort &m_second;
    bool m_autoDeliver;
    bool m_scheduled = false;
    bool m_closed = false;
    QByteArray m_toFirst;
    QByteArray m_toSecond;
    RecordReader m_readerFirst;
    RecordReader m_readerSecond;
};

} // namespace tabla::bot
