// The health of a session's link over real TCP on 127.0.0.1: the pulse both copies agree on
// finds a partner that has stopped sending while its connection stays open, and never drops
// one that is only idle; and whichever way a session ends, none of its connections outlives it.
#include "fakepartner.h"
#include "netcopies.h"
#include "protocol/extension.h"
#include "ui/linktexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

// The descriptors this process holds open.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

constexpr int BeatMs = 100;
constexpr int SilenceMs = 600;

void setQuickPulse(NetCopy &copy)
{
    copy.engine.setOfferedFeatures(protocol::FeatureSet::all());
    copy.link.heartbeat().setBeatInterval(BeatMs);
    copy.link.heartbeat().setSilenceLimit(SilenceMs);
}

int countOf(const std::vector<Record> &records, const char *command)
{
    return int(std::count_if(records.begin(), records.end(),
        [command](const Record &r) { return r.command == command; }));
}

} // namespace

class LinkHealthTest : public QObject
{
    Q_OBJECT

private slots:
    void silentPartner_data();
    void silentPartner();
    void idlePartnerIsNeverDropped_data();
    void idlePartnerIsNeverDropped();
    void sessionEndClosesItsConnections_data();
    void sessionEndClosesItsConnections();
};

void LinkHealthTest::silentPartner_data()
{
    QTest::addColumn<QByteArray>("announced"); // the partner's "e", or nothing for none
    QTest::addColumn<bool>("dropped");
    QTest::newRow("partner that agreed on the pulse") << QByteArray("beat1") << true;
    QTest::newRow("partner that speaks other extensions only") << QByteArray("digest1") << false;
    QTest::newRow("partner of the original protocol") << QByteArray() << false;
}

// The partner goes silent right after its handshake (and announcement) but keeps both TCP
// connections open. With the pulse agreed it is taken for gone within the silence limit, and
// this copy's beats are what it sent meanwhile; without it nothing changes, and a partner
// that did not agree on the pulse never sees a beat.
void LinkHealthTest::silentPartner()
{
    QFETCH(QByteArray, announced);
    QFETCH(bool, dropped);

    FakeSession s;
    setQuickPulse(s.a);
    const QString failed = s.open();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QElapsedTimer silence;
    if (!announced.isEmpty()) {
        Record e;
        e.setCommand("e");
        e.setText(announced);
        s.fake.send(e);
        QVERIFY(waitFor([&] { return countOf(s.fake.records, "e") == 1; }));
    }
    s.fake.out.flush();
    silence.start();

    if (!dropped) {
        QTest::qWait(3 * SilenceMs);
        QVERIFY(s.a.engine.sessionActive());
        QVERIFY(s.a.ui.warnings.isEmpty());
        QCOMPARE(countOf(s.fake.records, "b"), 0);
        return;
    }
    QVERIFY(waitFor([&] { return !s.a.engine.sessionActive(); }, 10000));
    const qint64 found = silence.elapsed();
    // Not before the limit (the announcement arrived at its start), and within it plus the
    // clock's checks and a loaded machine's delays.
    QVERIFY2(found >= SilenceMs - SilenceMs / 5, qPrintable(QString::number(found)));
    QVERIFY2(found <= SilenceMs + 2000, qPrintable(QString::number(found)));
    QVERIFY(waitFor([&] { return !s.a.ui.warnings.isEmpty(); }));
    QCOMPARE(s.a.ui.warnings, QStringList { LinkTexts::LinkLostText });
    QVERIFY2(countOf(s.fake.records, "b") >= 2,
        qPrintable(QString::number(countOf(s.fake.records, "b"))));
    // The silent partner's connection went with the session.
    QCOMPARE(s.a.link.incomingConnections(), 0);
    QVERIFY(waitFor([&] { return s.fake.out.state() == QAbstractSocket::UnconnectedState; }));
}

void LinkHealthTest::idlePartnerIsNeverDropped_data()
{
    QTest::addColumn<bool>("oneConnection");
    QTest::newRow("two connections") << false;
    // The initiator reads the partner's beats on its own outgoing connection.
    QTest::newRow("the initiator's one connection") << true;
}

// Two copies that agreed on the pulse and do nothing at all for many silence limits: the
// beats keep both sessions alive, and neither copy ever takes the other for gone (a held
// session would come back by itself).
void LinkHealthTest::idlePartnerIsNeverDropped()
{
    QFETCH(bool, oneConnection);
    NetPair pair(true);
    QVERIFY(pair.start());
    setQuickPulse(pair.a());
    setQuickPulse(pair.b());
    if (oneConnection)
        pair.a().link.serverSocket()->close(); // the connection back is refused
    QVERIFY(pair.connect(GameNames[2]));
    QCOMPARE(pair.a().link.oneConnection(), oneConnection);
    QVERIFY(waitFor([&] {
        return pair.a().engine.agreedFeatures().has(protocol::Feature::Beat)
            && pair.b().engine.agreedFeatures().has(protocol::Feature::Beat);
    }));
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 5 * SilenceMs) {
        QTest::qWait(20);
        QVERIFY2(!pair.a().link.holding() && !pair.b().link.holding(),
            qPrintable(QStringLiteral("held after %1 ms").arg(idle.elapsed())));
    }
    QVERIFY(pair.a().engine.sessionActive());
    QVERIFY(pair.b().engine.sessionActive());
    QVERIFY(pair.a().ui.warnings.isEmpty());
    QVERIFY(pair.b().ui.warnings.isEmpty());
    QVERIFY(countOf(pair.a().received, "b") >= 2);
    QVERIFY(countOf(pair.b().received, "b") >= 2);
}

void LinkHealthTest::sessionEndClosesItsConnections_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("warning");
    QTest::newRow("the local player hangs up") << "hang-up" << QString();
    QTest::newRow("the partner reads nothing any more (write bound)")
        << "write bound" << LinkTexts::LinkLostText;
    QTest::newRow("the partner's copy is refused")
        << "refused" << partnerFaultWarning(PartnerFault::MoveOutOfTurn);
    QTest::newRow("the partner closes its connection")
        << "partner closes" << LinkTexts::LinkLostText;
    QTest::newRow("the partner closes only this copy's connection to it")
        << "partner closes ours" << LinkTexts::LinkLostText;
}

// Whoever ends the session, every connection of it is closed on this copy: once the listeners
// are closed too, the process holds no more descriptors than before the session.
void LinkHealthTest::sessionEndClosesItsConnections()
{
    QFETCH(QString, end);
    QFETCH(QString, warning);

    const int baseline = openDescriptors();
    {
        FakeSession s;
        const QString failed = s.open();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(openDescriptors() > baseline);

        if (end == "hang-up") {
            s.a.ui.answerYes = true;
            s.a.link.toggleConnection();
        } else if (end == "write bound") {
            s.a.link.setWriteLimit(4);
            s.a.engine.sendChat(QStringLiteral("здравей"));
        } else if (end == "refused") {
            s.fake.send(makeRecord("m24186"));
        } else if (end == "partner closes ours") {
            QVERIFY(s.fake.in);
            s.fake.in->close();
        } else {
            s.fake.out.close();
        }
        QVERIFY(waitFor([&] { return !s.a.engine.sessionActive(); }));
        if (!warning.isEmpty())
            QVERIFY(waitFor([&] { return !s.a.ui.warnings.isEmpty(); }));
        QCOMPARE(s.a.ui.warnings, warning.isEmpty() ? QStringList() : QStringList { warning });

        // The fake partner's sockets close when this copy closes their far ends.
        QVERIFY(waitFor([&] {
            return s.a.link.incomingConnections() == 0 && !s.a.link.gameSocketActive()
                && s.fake.out.state() == QAbstractSocket::UnconnectedState
                && (!s.fake.in || s.fake.in->state() == QAbstractSocket::UnconnectedState);
        }));
        s.a.link.serverSocket()->close();
        s.fake.listener.close();
        QVERIFY2(waitFor([&] { return openDescriptors() == baseline; }, 2000),
            qPrintable(QStringLiteral("%1 descriptors open, %2 before the session")
                           .arg(openDescriptors())
                           .arg(baseline)));
    }
}

QTEST_MAIN(LinkHealthTest)
#include "tst_linkhealth.moc"
