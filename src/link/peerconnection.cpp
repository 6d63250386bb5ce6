/*
 * Passes a socket's incoming bytes through one record reader to the caller's callback, and encodes
 * outgoing records onto the same socket. Both read loops feed that reader, so they continue one
 * byte stream: one stops at its bounds, the other drains the buffer. Early records wait in a
 * capped list until taken.
 */
#include "peerconnection.h"

#include "address.h"
#include "linkbounds.h"

#include <QElapsedTimer>
#include <QTcpSocket>

namespace tabla {

using namespace linkbounds;

namespace {

// Records decoded with an extra connection's first one that are kept for its adoption; the
// partner sends only its handshake and announcement before it hears back.
constexpr size_t MaxEarly = 32;

} // namespace

PeerConnection::PeerConnection(QTcpSocket *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    m_socket->setParent(this);
    // Qt stops taking bytes from the system once this many wait unread, which also bounds what
    // readRest() can find.
    m_socket->setReadBufferSize(ReadChunk);
    m_handshakeTimer.setSingleShot(true);
    connect(&m_handshakeTimer, &QTimer::timeout, this, &PeerConnection::handshakeTimedOut);
}

void PeerConnection::startHandshakeTimer(int ms)
{
    m_handshakeTimer.start(ms);
}

bool PeerConnection::comesFrom(const QHostAddress &host) const
{
    return host.isEqual(m_socket->peerAddress(), QHostAddress::ConvertV4MappedToIPv4);
}

QHostAddress PeerConnection::connectBackAddress() const
{
    return parseAddress(addressText(m_socket->peerAddress()));
}

void PeerConnection::write(const Record &record)
{
    m_socket->write(encodeRecord(record));
}

void PeerConnection::abort()
{
    m_socket->abort();
}

void PeerConnection::flushAndAbort()
{
    // abort() discards Qt's unsent write buffer, so the flush has to come first.
    m_socket->flush();
    m_socket->abort();
}

bool PeerConnection::readSome(
    const std::function<void(const Record &)> &take, const std::function<bool()> &goOn)
{
    QElapsedTimer spent;
    spent.start();
    qint64 taken = 0;
    while (taken < ReadChunk && m_socket->bytesAvailable() > 0) {
        const QByteArray bytes = m_socket->read(ReadSlice);
        taken += bytes.size();
        m_reader.feed(bytes, take);
        // Checked only after a slice, so a call with bytes waiting reads at least one.
        if (!goOn() || spent.elapsed() >= DispatchBudgetMs)
            break;
    }
    return m_socket->bytesAvailable() > 0;
}

void PeerConnection::readRest(
    const std::function<void(const Record &)> &take, const std::function<bool()> &goOn)
{
    while (goOn() && m_socket->bytesAvailable() > 0)
        m_reader.feed(m_socket->read(ReadSlice), take);
}

void PeerConnection::keepEarly(const Record &record)
{
    // Once 32 are kept, later records are dropped and the earliest stay.
    if (m_early.size() < MaxEarly)
        m_early.push_back(record);
}

std::vector<Record> PeerConnection::takeEarly()
{
    // Leaves the list empty, so a second call returns nothing.
    return std::exchange(m_early, {});
}

} // namespace tabla
