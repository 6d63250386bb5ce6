// This copy's own outgoing connection (GameSocket): its socket, how far it has opened, and what
// is done with what arrives on it. A copy writes its records here and, with the original
// protocol, reads nothing from it; only the partner's switch "u" makes it carry the partner's
// records too. The Connection decides; this object holds the connection's state and reads the
// switch within its window.
#pragma once

#include "protocol/record.h"

#include <QObject>
#include <functional>
#include <vector>

class QHostAddress;
class QTcpSocket;

namespace tabla {

class OutgoingConnection : public QObject
{
    Q_OBJECT
public:
    // A connect was started and has not succeeded or failed yet (Connecting); between the
    // socket's connected and disconnected notifications (Open).
    enum class State : quint8 { Closed, Connecting, Open };
    // What comes on the connection: before anything else the partner's switch "u" may come
    // (AwaitingSwitch); after it the connection is read both ways (TwoWay); anything else makes
    // its input dropped unread for the rest of the connection (Refused).
    enum class Input : quint8 { AwaitingSwitch, Refused, TwoWay };

    // Before the switch, at most this many bytes of the connection are looked at; the switch
    // record is far shorter.
    static constexpr qint64 SwitchWindow = 64;

    explicit OutgoingConnection(QObject *parent = nullptr);

    QTcpSocket *socket() const { return m_socket; }

    // Opening and closing ----------------------------------------------------------------------
    State state() const { return m_state; }
    bool isOpen() const { return m_state == State::Open; }
    bool connecting() const { return m_state == State::Connecting; }
    // The socket is not unconnected: open, opening, or still closing.
    bool socketBusy() const;
    // -> Connecting, and the connect starts.
    void connectTo(const QHostAddress &address, quint16 port);
    // Connecting -> Closed: the connect succeeded, failed or was given up.
    void stopConnecting();
    // A connect is given up and the socket closed at once; an open connection reports its
    // close through the socket's disconnected notification.
    void abort();
    void opened() { m_state = State::Open; }
    void closed() { m_state = State::Closed; }

    // What arrives ------------------------------------------------------------------------------
    Input input() const { return m_input; }
    bool twoWay() const { return m_input == Input::TwoWay; }
    bool inputRefused() const { return m_input == Input::Refused; }
    void refuseInput() { m_input = Input::Refused; }
    // A new connection: the switch may come again, and nothing of the old one is kept.
    void resetInput();
    // Before the switch: reads what is left of the switch window and decodes it. The switch
    // makes the input TwoWay, and the records after it in the same bytes go to after; anything
    // else first refuses the input, as does a window spent without the switch.
    void readSwitch(std::vector<Record> &after);
    // After the switch: decodes bytes into the partner's records, while the input is TwoWay.
    void feed(const QByteArray &bytes, const std::function<void(const Record &)> &take);
    // A later read of what is left is already scheduled.
    bool readScheduled() const { return m_readScheduled; }
    void setReadScheduled(bool scheduled) { m_readScheduled = scheduled; }

private:
    QTcpSocket *m_socket;
    State m_state = State::Closed;
    Input m_input = Input::AwaitingSwitch;
    qint64 m_switchBytesSeen = 0;
    bool m_readScheduled = false;
    RecordReader m_reader;
};

} // namespace tabla
