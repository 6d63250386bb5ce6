// Connections that never say anything, against a copy that a real partner calls, over real
// TCP on 127.0.0.1. A connection that has sent no record must never cost the real partner
// its session: it is not counted, not connected back, and waits under its own timer.
#include "fakepartner.h"
#include "netcopies.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

const QString Tabla = GameNames[2];
// A session over 127.0.0.1 starts in milliseconds; this leaves room for a loaded machine and
// stays well below the 10 s a silent connection used to hold the link.
constexpr int WellWithinMs = 5000;

// Idle connections to one port: the attacker opens them and never writes a byte.
class IdleCaller
{
public:
    explicit IdleCaller(int port)
        : m_port(quint16(port))
    { }

    void open()
    {
        m_sockets.push_back(std::make_unique<QTcpSocket>());
        m_sockets.back()->connectToHost(QHostAddress::LocalHost, m_port);
        m_sinceOpen.start();
    }
    // Every periodMs a new idle connection, and the one before it goes: one always waits.
    // 0: the connections stay as they are.
    void reopenEvery(int periodMs)
    {
        if (periodMs <= 0 || m_sinceOpen.elapsed() < periodMs)
            return;
        QTcpSocket *const before = m_sockets.empty() ? nullptr : m_sockets.back().get();
        open();
        if (before)
            before->abort();
    }
    int openCount() const
    {
        return int(std::count_if(m_sockets.begin(), m_sockets.end(),
            [](const auto &s) { return s->state() != QAbstractSocket::UnconnectedState; }));
    }
    int count() const { return int(m_sockets.size()); }
    const QTcpSocket &at(int i) const { return *m_sockets[size_t(i)]; }

private:
    quint16 m_port;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
    QElapsedTimer m_sinceOpen;
};

} // namespace

class TestSilentConnections : public QObject
{
    Q_OBJECT

private slots:
    void silentConnectionLockedOutTheRealPartner_data();
    void silentConnectionLockedOutTheRealPartner();
    void waitingSilentConnectionsAreCapped();
};

void TestSilentConnections::silentConnectionLockedOutTheRealPartner_data()
{
    QTest::addColumn<int>("handshakeTimeoutMs");
    QTest::addColumn<int>("reopenEveryMs"); // 0: the one connection stays open
    // The program's own times: the partner used to wait 10 s for the silent one to go.
    QTest::newRow("one held open") << Connection::DefaultHandshakeTimeoutMs << 0;
    // Scaled down: the attacker re-opens an idle connection well before the copy's timer lets
    // the last one go, so one is always waiting.
    QTest::newRow("re-opened every 250 ms") << 1500 << 250;
}

void TestSilentConnections::silentConnectionLockedOutTheRealPartner()
{
    QFETCH(int, handshakeTimeoutMs);
    QFETCH(int, reopenEveryMs);

    NetPair pair(true);
    QVERIFY(pair.start());
    NetCopy &a = pair.a();
    NetCopy &b = pair.b();
    b.link.setHandshakeTimeout(handshakeTimeoutMs);

    IdleCaller attacker(b.link.serverPort());
    attacker.open();
    QVERIFY(waitFor([&] { return b.link.incomingConnections() == 1; }));

    // The real partner calls a second later, while an idle connection is waiting.
    waitFor(
        [&] {
            attacker.reopenEvery(reopenEveryMs);
            return false;
        },
        1000, 10);
    QVERIFY(attacker.openCount() >= 1);
    QVERIFY(!b.link.gameSocketActive()); // nobody was connected back

    QElapsedTimer clock;
    clock.start();
    a.ui.game = Tabla;
    a.link.toggleConnection();
    const bool started = waitFor(
        [&] {
            attacker.reopenEvery(reopenEveryMs);
            return a.engine.sessionActive() && b.engine.sessionActive();
        },
        WellWithinMs, 10);
    const qint64 took = clock.elapsed();
    QVERIFY2(started,
        qPrintable(QStringLiteral("no session after %1 ms; warnings A: %2; B: %3")
                       .arg(took)
                       .arg(a.ui.warnings.join(u'|'), b.ui.warnings.join(u'|'))));
    // At once, not when an idle connection's timer let it go (the one held open from the start
    // would have gone 9 s after the call).
    QVERIFY2(took < WellWithinMs, qPrintable(QString::number(took)));
    QVERIFY(attacker.openCount() >= 1);

    // B connected back to A's listener alone, and counts A's connection as the partner's.
    QVERIFY(b.link.gameSocketOpen());
    QCOMPARE(int(b.link.gameSocket()->peerPort()), a.link.serverPort());
    QCOMPARE(b.link.incomingCount(), 1);
    QVERIFY2(a.ui.warnings.isEmpty() && b.ui.warnings.isEmpty(),
        qPrintable(a.ui.warnings.join(u'|') + u'/' + b.ui.warnings.join(u'|')));

    // The session plays on while idle connections come and go.
    const QString bad = pair.play(1);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    QVERIFY(a.engine.sessionActive() && b.engine.sessionActive());
    QVERIFY(a.ui.warnings.isEmpty() && b.ui.warnings.isEmpty());
}

// More idle connections than may wait: the oldest go at once, the newest wait for their timer,
// and a real partner calling after them all is answered.
void TestSilentConnections::waitingSilentConnectionsAreCapped()
{
    NetPair pair(true);
    QVERIFY(pair.start());
    NetCopy &b = pair.b();
    const int extraIdle = 3;
    IdleCaller attacker(b.link.serverPort());
    for (int i = 0; i < Connection::MaxUnidentified + extraIdle; ++i) {
        attacker.open();
        QVERIFY(waitFor([&] {
            return b.link.incomingConnections() == std::min(i + 1, Connection::MaxUnidentified);
        }));
    }
    // The oldest were closed by B, long before their timers (10 s) ran out.
    for (int i = 0; i < extraIdle; ++i)
        QVERIFY2(
            waitFor([&] { return attacker.at(i).state() == QAbstractSocket::UnconnectedState; }),
            qPrintable(QString::number(i)));
    QTest::qWait(100);
    for (int i = extraIdle; i < attacker.count(); ++i)
        QCOMPARE(attacker.at(i).state(), QAbstractSocket::ConnectedState);
    QCOMPARE(b.link.incomingConnections(), Connection::MaxUnidentified);
    QCOMPARE(b.link.incomingCount(), 0);
    QVERIFY(!b.link.gameSocketActive());

    QVERIFY(pair.connect(Tabla));
    QCOMPARE(b.link.incomingCount(), 1);
    QCOMPARE(int(b.link.gameSocket()->peerPort()), pair.a().link.serverPort());
    QVERIFY(pair.a().ui.warnings.isEmpty() && b.ui.warnings.isEmpty());
}

QTEST_GUILESS_MAIN(TestSilentConnections)
#include "tst_silentconnections.moc"
