// A partner's flood of records is handled a little at a time, so the rest of the program (the
// windows, the tick, the other sockets) keeps its turns of the event loop. Over a real TCP
// connection on 127.0.0.1.
#include "fakepartner.h"
#include "netcopies.h"

#include <QTcpServer>
#include <QTest>
#include <QThread>

using namespace tabla;
using namespace tabla::testsupport;

class TestReadBudget : public QObject
{
    Q_OBJECT
private slots:
    // Regression: one read notification decoded and handled every record of up to 16 KB at
    // once. Eight-byte handshakes, each starting a session over, held the event loop for
    // about a second at a time. Here every record is made to cost 1 ms; between two turns of
    // the event loop only a few may be handled.
    void floodOfCostlyRecordsLeavesTheEventLoopTurns_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("chat lines") << encodeRecord(makeRecord("c", QStringLiteral("ред")));
        QTest::newRow("handshakes")
            << encodeRecord(makeRecord("a", QStringLiteral("Пи"), GameNames[0]));
    }
    void floodOfCostlyRecordsLeavesTheEventLoopTurns()
    {
        QFETCH(QByteArray, record);
        NetCopy a(QStringLiteral("Ана"));
        const int base = freeBasePort();
        QVERIFY(base);
        QVERIFY(a.startTwoOnComp(base, false));
        QTcpServer back;
        QVERIFY(back.listen(QHostAddress::AnyIPv4, quint16(base + Connection::TwoOnCompShift)));

        QTcpSocket partner;
        partner.connectToHost(QHostAddress::LocalHost, quint16(a.link.serverPort()));
        QVERIFY(waitFor([&] { return partner.state() == QAbstractSocket::ConnectedState; }));
        partner.write(encodeRecord(makeRecord("a", QStringLiteral("Борис"), GameNames[2])));
        QVERIFY(waitFor([&] { return a.engine.sessionActive(); }));

        int handled = 0;
        int sinceTurn = 0;
        int longestRun = 0;
        QObject::connect(&a.link, &Connection::recordReceived, &a.link, [&] {
            QThread::usleep(1000);
            ++handled;
            longestRun = std::max(longestRun, ++sinceTurn);
        });
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] { sinceTurn = 0; });
        turn.start();

        const int count = int(std::min<qsizetype>(600, 15000 / record.size()));
        QByteArray flood;
        for (int i = 0; i < count; ++i)
            flood += record;
        QVERIFY(flood.size() < 16 * 1024); // all of it fits one read of the socket layer
        partner.write(flood);
        QVERIFY(waitFor([&] { return handled == count; }, 20000));
        // A 5 ms budget with 1 ms a record: a handful per turn, never the whole flood.
        QVERIFY2(longestRun <= 20, qPrintable(QString::number(longestRun)));
        QVERIFY(a.engine.sessionActive());
    }
};

QTEST_GUILESS_MAIN(TestReadBudget)
#include "tst_readbudget.moc"
