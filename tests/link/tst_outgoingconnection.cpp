// This copy's outgoing connection on its own, over real TCP on 127.0.0.1: how far it has opened,
// and the switch window: the partner's switch "u" must come first and within a few bytes, or
// the connection's input is refused for good.
#include "link/outgoingconnection.h"
#include "protocol/extension.h"
#include "protocol/records.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using namespace tabla;

Q_DECLARE_METATYPE(tabla::OutgoingConnection::Input)

namespace {

// An outgoing connection to a listener of the test's own, and the accepted end to write on.
struct Pair
{
    QTcpServer server;
    OutgoingConnection outgoing;
    std::unique_ptr<QTcpSocket> far;

    bool open()
    {
        if (!server.listen(QHostAddress::LocalHost))
            return false;
        QObject::connect(
            outgoing.socket(), &QTcpSocket::connected, &outgoing, [this] { outgoing.opened(); });
        outgoing.connectTo(QHostAddress::LocalHost, server.serverPort());
        if (!outgoing.connecting())
            return false;
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 5000))
            return false;
        far.reset(server.nextPendingConnection());
        return QTest::qWaitFor([this] { return outgoing.isOpen(); }, 5000);
    }
    // Writes bytes from the far end and waits until they can be read here.
    bool send(const QByteArray &bytes)
    {
        const qint64 before = outgoing.socket()->bytesAvailable();
        far->write(bytes);
        far->flush();
        return QTest::qWaitFor(
            [&] { return outgoing.socket()->bytesAvailable() >= before + bytes.size(); }, 5000);
    }
};

QByteArray switchBytes()
{
    return encodeRecord(protocol::oneConnectionRecord());
}

} // namespace

class OutgoingConnectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void switchWindow_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<OutgoingConnection::Input>("input");
        QTest::addColumn<int>("recordsAfter");
        using I = OutgoingConnection::Input;
        const QByteArray u = switchBytes();
        const QByteArray chat = encodeRecord(protocol::chatRecord(QStringLiteral("здрасти")));
        QTest::newRow("the switch alone") << QList<QByteArray> { u } << I::TwoWay << 0;
        QTest::newRow("the switch and a record in the same bytes")
            << QList<QByteArray> { u + chat } << I::TwoWay << 1;
        QTest::newRow("the switch in two pieces")
            << QList<QByteArray> { u.left(1), u.mid(1) } << I::TwoWay << 0;
        QTest::newRow("another record first") << QList<QByteArray> { chat + u } << I::Refused << 0;
        QTest::newRow("part of a record waits")
            << QList<QByteArray> { u.left(1) } << I::AwaitingSwitch << 0;
        QTest::newRow("a window without any record")
            << QList<QByteArray> { QByteArray(OutgoingConnection::SwitchWindow, 'x') } << I::Refused
            << 0;
        QTest::newRow("a switch past the window")
            << QList<QByteArray> { QByteArray(OutgoingConnection::SwitchWindow - 1, 'x'), u }
            << I::Refused << 0;
    }
    void switchWindow()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(OutgoingConnection::Input, input);
        QFETCH(int, recordsAfter);
        Pair pair;
        QVERIFY(pair.open());
        QCOMPARE(pair.outgoing.input(), OutgoingConnection::Input::AwaitingSwitch);
        std::vector<Record> after;
        for (const QByteArray &bytes : writes) {
            QVERIFY(pair.send(bytes));
            pair.outgoing.readSwitch(after);
        }
        QCOMPARE(pair.outgoing.input(), input);
        QCOMPARE(int(after.size()), recordsAfter);
    }

    // After the switch what comes is the partner's; a refused input hands nothing on, and a new
    // connection may take the switch again.
    void feedAndReset()
    {
        Pair pair;
        QVERIFY(pair.open());
        QVERIFY(pair.send(switchBytes()));
        std::vector<Record> after;
        pair.outgoing.readSwitch(after);
        QVERIFY(pair.outgoing.twoWay());
        const QByteArray chat = encodeRecord(protocol::chatRecord(QStringLiteral("ход")));
        int taken = 0;
        pair.outgoing.feed(chat + chat, [&taken](const Record &) { ++taken; });
        QCOMPARE(taken, 2);
        pair.outgoing.refuseInput();
        pair.outgoing.feed(chat, [&taken](const Record &) { ++taken; });
        QCOMPARE(taken, 2);
        pair.outgoing.resetInput();
        QCOMPARE(pair.outgoing.input(), OutgoingConnection::Input::AwaitingSwitch);

        pair.outgoing.socket()->abort();
        pair.outgoing.closed();
        QVERIFY(!pair.outgoing.socketBusy());
        QCOMPARE(pair.outgoing.state(), OutgoingConnection::State::Closed);
    }

    // A connect given up before it opened is closed; an open connection is not closed by it.
    void stopConnecting()
    {
        OutgoingConnection outgoing;
        outgoing.connectTo(QHostAddress::LocalHost, 1);
        QCOMPARE(outgoing.state(), OutgoingConnection::State::Connecting);
        outgoing.stopConnecting();
        QCOMPARE(outgoing.state(), OutgoingConnection::State::Closed);
        outgoing.socket()->abort();
        outgoing.opened();
        outgoing.stopConnecting();
        QVERIFY(outgoing.isOpen());
    }
};

QTEST_GUILESS_MAIN(OutgoingConnectionTest)
#include "tst_outgoingconnection.moc"
