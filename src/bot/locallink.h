// Two copies of the game in one program joined without a network: what one copy sends
// reaches the other as the same bytes a connection would carry, framed and read back record
// by record, in order. A record is delivered only after the sender's call has returned
// (from the event loop, or by deliver()), so each copy finishes what it is doing before the
// other sees the record, as over a real connection.
#pragma once

#include "engine/linkport.h"
#include "engine/partnerlink.h"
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
    LocalLink(
        LinkPort &first, LinkPort &second, bool autoDeliver = true, QObject *parent = nullptr);

    // What the copy at `which` sees of its partner: its records go to the other copy; a
    // session end it asks for is reported (sessionEnded); there is no address to remember
    // and no incoming connection to close.
    PartnerLink &end(End which) { return which == End::First ? m_firstSide : m_secondSide; }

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

Q_SIGNALS:
    // The copy at `end` tore its session down (its tick's EndSession): the owner ends the game
    // of both copies.
    void sessionEnded(tabla::bot::LocalLink::End end);

private:
    class Side : public PartnerLink
    {
    public:
        Side(LocalLink &link, End end)
            : m_link(link)
            , m_end(end)
        { }
        void sendRecord(const Record &record) override { m_link.send(m_end, record); }
        void endSession() override { emit m_link.sessionEnded(m_end); }

    private:
        LocalLink &m_link;
        End m_end;
    };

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
    Side m_firstSide { *this, End::First };
    Side m_secondSide { *this, End::Second };
};

} // namespace tabla::bot
