// The order in which one copy sees the sockets of a leaving partner and of a new initiator,
// over real TCP connections on 127.0.0.1. The copy's tick is run by the test, so the socket
// notifications can be delivered with no tick in between.
#include "fakepartner.h"
#include "netcopies.h"
#include "ui/linktexts.h"

#include <QTcpServer>
#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

const QString Tabla = GameNames[2]; // "Обикновенна табла"

} // namespace

class TestCloseOrder : public QObject
{
    Q_OBJECT
private slots:
    // A new initiator's connection is accepted, and its handshake read, while the old
    // partner's connections are still open in the copy's eyes (their close has not been read
    // yet), so it is counted as an extra one, to be closed on the next tick. Then the old partner's
    // close is read, before that tick: the new initiator is the partner now. It is connected back
    // and answered, it is not closed, and the old session ends with one warning.
    void newInitiatorAcceptedBeforeTheOldCloseIsRead_data()
    {
        QTest::addColumn<int>("firstClosed");
        QTest::newRow("the old partner hangs up its connection to the copy") << 0;
        QTest::newRow("the copy's connection back closes first, then the other") << 1;
        QTest::newRow("both close together") << 2;
    }
    void newInitiatorAcceptedBeforeTheOldCloseIsRead()
    {
        QFETCH(int, firstClosed);
        NetCopy a(QStringLiteral("Ана"));
        const int base = freeBasePort();
        QVERIFY(base);
        QVERIFY(a.startTwoOnComp(base, false));
        BackListener back;
        QVERIFY(back.listen(base + Connection::TwoOnCompShift));

        QTcpSocket old;
        old.connectToHost(QHostAddress::LocalHost, quint16(a.link.serverPort()));
        QVERIFY(waitFor([&] { return old.state() == QAbstractSocket::ConnectedState; }));
        old.write(encodeRecord(makeRecord("a", QStringLiteral("Борис"), Tabla)));
        QVERIFY(waitFor(
            [&] { return back.accepted.size() == 1 && back.accepted[0]->bytesAvailable() > 0; }));
        QVERIFY(a.engine.sessionActive());

        QTcpSocket fresh;
        fresh.connectToHost(QHostAddress::LocalHost, quint16(a.link.serverPort()));
        QVERIFY(waitFor([&] { return a.link.incomingConnections() == 2; }));
        fresh.write(encodeRecord(makeRecord("a", QStringLiteral("Веса"), Tabla)));
        QVERIFY(waitFor([&] { return fresh.bytesToWrite() == 0; }));
        // Its handshake, read while the old partner is still there, makes it an extra one.
        QVERIFY(waitFor([&] { return a.engine.link().rejectPending; }));
        QCOMPARE(a.link.incomingCount(), 1);
        QTest::qWait(30);

        if (firstClosed == 1) {
            back.accepted[0]->abort();
            // The old session's end closes the old partner's other connection too, and the
            // waiting initiator may be taken (and connected back to) at once.
            QVERIFY(waitFor([&] {
                return !a.link.gameSocketOpen() || old.state() == QAbstractSocket::UnconnectedState;
            }));
            old.abort();
        } else {
            old.abort();
            if (firstClosed == 2)
                back.accepted[0]->abort();
        }
        // No tick runs until the new initiator has been answered.
        QVERIFY(waitFor(
            [&] { return back.accepted.size() == 2 && back.accepted[1]->bytesAvailable() > 0; }));
        const QByteArray reply = back.accepted[1]->readAll();
        QCOMPARE(reply, encodeRecord(makeRecord("a", QStringLiteral("Ана"), Tabla)));

        for (int t = 0; t < 20; ++t) {
            a.tick();
            QCoreApplication::processEvents();
        }
        QVERIFY(waitFor([&] { return !a.link.warningPending(); }));
        QVERIFY(a.engine.sessionActive());
        QCOMPARE(a.engine.partnerName(), toWire(QStringLiteral("Веса")));
        QCOMPARE(fresh.state(), QAbstractSocket::ConnectedState);
        QVERIFY(a.link.gameSocketOpen());
        QCOMPARE(a.link.incomingConnections(), 1);
        QCOMPARE(a.link.incomingCount(), 1);
        QCOMPARE(a.ui.warnings, QStringList { LinkTexts::LinkLostText });
        QCOMPARE(a.ui.deepestWarning, 1);

        // The new partner's session runs: its chat reaches the game.
        Record chat;
        chat.setCommand("c");
        chat.setText(toWire(QStringLiteral("тук съм")));
        fresh.write(encodeRecord(chat));
        QVERIFY(waitFor([&] { return a.host.partnerLines.contains(QStringLiteral("тук съм")); }));
    }

    // While the partner stays, a third program's connection is closed on the tick as before,
    // and nothing it sent is read.
    void thirdProgramIsStillClosedWhileThePartnerStays()
    {
        NetCopy a(QStringLiteral("Ана"));
        const int base = freeBasePort();
        QVERIFY(base);
        QVERIFY(a.startTwoOnComp(base, false));
        BackListener back;
        QVERIFY(back.listen(base + Connection::TwoOnCompShift));

        QTcpSocket partner;
        partner.connectToHost(QHostAddress::LocalHost, quint16(a.link.serverPort()));
        QVERIFY(waitFor([&] { return partner.state() == QAbstractSocket::ConnectedState; }));
        partner.write(encodeRecord(makeRecord("a", QStringLiteral("Борис"), Tabla)));
        QVERIFY(waitFor(
            [&] { return back.accepted.size() == 1 && back.accepted[0]->bytesAvailable() > 0; }));

        QTcpSocket third;
        third.connectToHost(QHostAddress::LocalHost, quint16(a.link.serverPort()));
        QVERIFY(waitFor([&] { return a.link.incomingConnections() == 2; }));
        third.write(encodeRecord(makeRecord("a", QStringLiteral("Натрапник"), Tabla)));
        QVERIFY(waitFor([&] { return third.bytesToWrite() == 0; }));
        QTest::qWait(30);
        a.tick();
        QVERIFY(waitFor([&] { return third.state() == QAbstractSocket::UnconnectedState; }));
        for (int t = 0; t < 20; ++t) {
            a.tick();
            QCoreApplication::processEvents();
        }
        QVERIFY(a.engine.sessionActive());
        QCOMPARE(a.engine.partnerName(), toWire(QStringLiteral("Борис")));
        QCOMPARE(back.accepted.size(), size_t(1));
        QCOMPARE(a.link.incomingCount(), 1);
        QVERIFY(a.ui.warnings.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCloseOrder)
#include "tst_closeorder.moc"
