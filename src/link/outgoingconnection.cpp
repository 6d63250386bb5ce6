#include "outgoingconnection.h"

#include "linkbounds.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

namespace tabla {

OutgoingConnection::OutgoingConnection(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
{
    // The partner is reached directly at its address (see Listener).
    m_socket->setProxy(QNetworkProxy::NoProxy);
    // This copy reads its outgoing connection only when the partner switched to one
    // connection; whatever else the partner writes there is read in small pieces and dropped,
    // so it cannot pile up in the socket's buffer.
    m_socket->setReadBufferSize(linkbounds::ReadChunk);
}

bool OutgoingConnection::socketBusy() const
{
    return m_socket->state() != QAbstractSocket::UnconnectedState;
}

void OutgoingConnection::connectTo(const QHostAddress &address, quint16 port)
{
    m_state = State::Connecting;
    m_socket->connectToHost(address, port);
}

void OutgoingConnection::stopConnecting()
{
    if (m_state == State::Connecting)
        m_state = State::Closed;
}

void OutgoingConnection::abort()
{
    stopConnecting();
    m_socket->abort();
}

void OutgoingConnection::resetInput()
{
    m_input = Input::AwaitingSwitch;
    m_switchBytesSeen = 0;
    m_reader.reset();
}

void OutgoingConnection::readSwitch(std::vector<Record> &after)
{
    if (m_input != Input::AwaitingSwitch)
        return;
    // The first record on the connection must be the switch, within a few bytes.
    const QByteArray bytes = m_socket->read(SwitchWindow - m_switchBytesSeen);
    m_switchBytesSeen += bytes.size();
    m_reader.feed(bytes, [this, &after](const Record &record) {
        if (inputRefused())
            return;
        if (twoWay())
            after.push_back(record);
        else if (record.command == "u" && record.text.isEmpty() && record.gameName.isEmpty())
            m_input = Input::TwoWay;
        else
            m_input = Input::Refused;
    });
    if (twoWay())
        return;
    if (!inputRefused() && m_switchBytesSeen >= SwitchWindow)
        m_input = Input::Refused;
    if (inputRefused())
        m_reader.reset();
}

void OutgoingConnection::feed(
    const QByteArray &bytes, const std::function<void(const Record &)> &take)
{
    m_reader.feed(bytes, [this, &take](const Record &record) {
        if (twoWay())
            take(record);
    });
}

} // namespace tabla
