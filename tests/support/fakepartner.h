// A program that speaks the wire protocol by hand, for tests of what a copy does with a
// partner's records: FakePartner holds the partner's side of both connections over 127.0.0.1;
// FakeSession brings one real copy and a fake partner up to a running session, the copy as
// the initiator, and FakeInitiatorSession the same with the fake as the initiator.
#pragma once

#include "link/connection.h"
#include "netcopies.h"
#include "protocol/extension.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <optional>

namespace tabla::testsupport {

// A record with a command and, where given, its text and game name (Windows-1251 on the wire).
inline Record makeRecord(const char *command, const QString &text = {}, const QString &game = {})
{
    Record r;
    r.setCommand(command);
    r.setText(toWire(text));
    r.setGameName(toWire(game));
    return r;
}

// A program that speaks the wire protocol by hand. It accepts a copy's outgoing connection on
// its listener and reads the copy's records from it, and it writes on its own connection to
// the copy's server.
struct FakePartner
{
    QTcpServer listener;
    QTcpSocket *in = nullptr;
    QTcpSocket out;
    RecordReader reader;
    std::vector<Record> records;

    bool listen(int port)
    {
        QObject::connect(&listener, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = listener.nextPendingConnection()) {
                if (in) { // only the first is the copy's outgoing connection
                    s->abort();
                    s->deleteLater();
                    continue;
                }
                in = s;
                QObject::connect(in, &QTcpSocket::readyRead, [this] {
                    reader.feed(in->readAll(), [this](const Record &r) { records.push_back(r); });
                });
            }
        });
        return listener.listen(QHostAddress::AnyIPv4, quint16(port));
    }
    bool connectTo(int port)
    {
        out.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        out.connectToHost(QHostAddress::LocalHost, quint16(port));
        // A generous wait: under the sanitizers, with the whole suite running at once, a
        // connection over 127.0.0.1 can take seconds to be reported.
        return waitFor([this] { return out.state() == QAbstractSocket::ConnectedState; }, 20000);
    }
    void send(const QByteArray &bytes) { out.write(bytes); }
    void send(const Record &r) { send(encodeRecord(r)); }

    // The first record received at or after `from` whose command starts with prefix.
    std::optional<Record> find(const char *prefix, size_t from = 0) const
    {
        for (size_t i = from; i < records.size(); ++i) {
            if (records[i].command.startsWith(prefix))
                return records[i];
        }
        return std::nullopt;
    }
    bool waitForRecord(const char *prefix, size_t from = 0)
    {
        return waitFor([&] { return find(prefix, from).has_value(); });
    }
    // The commands of the records received, in order.
    QList<QByteArray> commands() const
    {
        QList<QByteArray> out;
        for (const Record &r : records)
            out << r.command;
        return out;
    }
};

// Where a copy connects back to: a listener that keeps every connection it accepts.
struct BackListener
{
    QTcpServer server;
    std::vector<QTcpSocket *> accepted;

    bool listen(int port)
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server.nextPendingConnection())
                accepted.push_back(s);
        });
        return server.listen(QHostAddress::AnyIPv4, quint16(port));
    }
};

// Copy A (the first instance, ticking from its own 1 ms timer) set up for the two-copies
// ports, with a fake partner: A connects to the fake's listener and the fake connects back.
struct FakeSession
{
    NetCopy a { QStringLiteral("Ана"), true };
    FakePartner fake;
    int base = 0;

    // Up to the running session; with speaksExtensions A offers every extension. Empty when
    // it got there.
    QString open(const QString &game = GameNames[2], bool speaksExtensions = false)
    {
        if (speaksExtensions)
            a.engine.setOfferedFeatures(protocol::FeatureSet::all());
        base = freeBasePort();
        if (!base)
            return QStringLiteral("no free ports");
        if (!a.startTwoOnComp(base, false))
            return QStringLiteral("A does not listen");
        if (!fake.listen(base + Connection::TwoOnCompShift))
            return QStringLiteral("the fake partner cannot listen");
        a.ui.game = game;
        a.link.toggleConnection();
        if (!waitFor([this] { return !fake.records.empty(); }))
            return QStringLiteral("A's handshake did not arrive");
        if (!fake.connectTo(base - Connection::TwoOnCompShift))
            return QStringLiteral("the fake partner cannot connect to A: ")
                + fake.out.errorString();
        if (!waitFor([this] { return a.link.incomingConnections() == 1; }, 20000))
            return QStringLiteral(
                "A does not hold the fake partner's connection alone: %1 incoming")
                .arg(a.link.incomingConnections());
        fake.send(makeRecord("a", QStringLiteral("Фалшив"), game));
        if (!waitFor([this] { return a.engine.sessionActive(); }))
            return QStringLiteral("A's session did not start");
        return {};
    }
};

// Copy B (the second instance, ticking from its own 1 ms timer, offering every extension)
// and a fake initiator that has connected and sent its handshake.
struct FakeInitiatorSession
{
    NetCopy b { QStringLiteral("Борис"), true };
    FakePartner initiator;

    // Up to the running session. Empty when it got there.
    QString open()
    {
        b.engine.setOfferedFeatures(protocol::FeatureSet::all());
        const int base = freeBasePort();
        if (!base)
            return QStringLiteral("no free ports");
        if (!b.startTwoOnComp(base, true))
            return QStringLiteral("B does not listen");
        if (!initiator.listen(base - Connection::TwoOnCompShift)
            || !initiator.connectTo(base + Connection::TwoOnCompShift))
            return QStringLiteral("the scripted initiator cannot connect");
        initiator.send(makeRecord("a", QStringLiteral("Ана"), GameNames[2]));
        if (!waitFor([&] { return b.link.gameSocketOpen() && initiator.in; }))
            return QStringLiteral("B did not connect back");
        if (!waitFor([&] { return b.engine.sessionActive() && !initiator.records.empty(); }))
            return QStringLiteral("B's session did not start");
        return {};
    }
};

} // namespace tabla::testsupport
