/*
 * Each direction has its own byte buffer and its own reader. send() only appends an encoded record
 * and schedules; deliver() empties the buffers through the readers into the receivers, whose
 * answers come back through send() and are taken by the same loop. Once m_closed is set, nothing
 * more is queued or handed over.
 */
#include "bot/locallink.h"

namespace tabla::bot {

LocalLink::LocalLink(LinkPort &first, LinkPort &second, bool autoDeliver, QObject *parent)
    : QObject(parent)
    , m_first(first)
    , m_second(second)
    , m_autoDeliver(autoDeliver)
{ }

void LocalLink::send(End from, const Record &record)
{
    if (m_closed)
        return;
    (from == End::First ? m_toSecond : m_toFirst) += encodeRecord(record);
    scheduleDelivery();
}

qsizetype LocalLink::inFlight() const
{
    return m_toFirst.size() + m_toSecond.size() + m_readerFirst.pending()
        + m_readerSecond.pending();
}

int LocalLink::deliver()
{
    // Cleared before the loop, so an answer sent during delivery may queue another call; that one
    // finds the buffers empty and returns 0.
    m_scheduled = false;
    int delivered = 0;
    while (!m_closed && (!m_toFirst.isEmpty() || !m_toSecond.isEmpty())) {
        // Taken off first: a receiver that answers appends to the other direction.
        if (!m_toSecond.isEmpty()) {
            const QByteArray bytes = std::exchange(m_toSecond, {});
            m_readerSecond.feed(bytes, [&](const Record &record) {
                // A receiver may close the link in the middle of a chunk; the records after it are
                // not handed on.
                if (m_closed)
                    return;
                ++delivered;
                m_second.receiveRecord(record);
            });
        }
        if (!m_toFirst.isEmpty() && !m_closed) {
            const QByteArray bytes = std::exchange(m_toFirst, {});
            m_readerFirst.feed(bytes, [&](const Record &record) {
                if (m_closed)
                    return;
                ++delivered;
                m_first.receiveRecord(record);
            });
        }
    }
    return delivered;
}

void LocalLink::close()
{
    m_closed = true;
    m_toFirst.clear();
    m_toSecond.clear();
    m_readerFirst.reset();
    m_readerSecond.reset();
}

void LocalLink::scheduleDelivery()
{
    if (!m_autoDeliver || m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A deliver() called by hand since then has cleared the flag, and the queued call has
            // nothing to do.
            if (m_scheduled)
                deliver();
        },
        Qt::QueuedConnection);
}

} // namespace tabla::bot
