// The session of the link on its own, without sockets: how its end states follow one another,
// when the one connection is offered and who connects again to a held session, and the clocks
// of the fall-back that must stop once the choice is made.
#include "link/linksession.h"
#include "protocol/extension.h"
#include "protocol/records.h"
#include "protocol/resume.h"

#include <QSignalSpy>
#include <QTest>

using namespace tabla;

Q_DECLARE_METATYPE(tabla::LinkSession::State)
Q_DECLARE_METATYPE(std::vector<tabla::Record>)

namespace {

protocol::FeatureSet features(std::initializer_list<protocol::Feature> list)
{
    protocol::FeatureSet set;
    for (const protocol::Feature feature : list)
        set.insert(feature);
    return set;
}

} // namespace

class LinkSessionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Events, one letter each: h hang-up, f hang-up forgotten, o a link opened, s a session
    // started, c torn down (the last tear-down says whether the player had hung up).
    void endStates_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<LinkSession::State>("state");
        QTest::addColumn<bool>("lastCloseHungUp");
        using S = LinkSession::State;
        QTest::newRow("a new session is open") << QByteArray() << S::Open << false;
        QTest::newRow("tear-down after a hang-up shows no warning")
            << QByteArray("hc") << S::Closed << true;
        QTest::newRow("tear-down of a lost link warns") << QByteArray("c") << S::Closed << false;
        QTest::newRow("a second tear-down is no hang-up any more")
            << QByteArray("hcc") << S::Closed << false;
        QTest::newRow("a link that opens keeps the hang-up")
            << QByteArray("ho") << S::HungUp << false;
        QTest::newRow("a link that opens ends the tear-down")
            << QByteArray("co") << S::Open << false;
        QTest::newRow("forgetting a hang-up keeps a tear-down")
            << QByteArray("cf") << S::Closed << false;
        QTest::newRow("a hang-up with nothing to tear down is forgotten")
            << QByteArray("hf") << S::Open << false;
        QTest::newRow("a started session leaves hang-up and tear-down behind")
            << QByteArray("hcs") << S::Open << true;
        QTest::newRow("a hang-up after a tear-down counts")
            << QByteArray("chc") << S::Closed << true;
    }
    void endStates()
    {
        QFETCH(QByteArray, events);
        QFETCH(LinkSession::State, state);
        QFETCH(bool, lastCloseHungUp);
        LinkSession session;
        bool hungUp = false;
        for (const char event : events) {
            switch (event) {
            case 'h':
                session.hangUp();
                break;
            case 'f':
                session.forgetHangUp();
                break;
            case 'o':
                session.reopen();
                break;
            case 's':
                session.started();
                break;
            case 'c':
                hungUp = session.close();
                break;
            default:
                QFAIL("unknown event");
            }
        }
        QCOMPARE(session.state(), state);
        QCOMPARE(session.closed(), state == LinkSession::State::Closed);
        QCOMPARE(session.hungUp(), state == LinkSession::State::HungUp);
        QCOMPARE(hungUp, lastCloseHungUp);
    }

    void offersOneConnection_data()
    {
        using protocol::Feature;
        QTest::addColumn<std::vector<Record>>("first");
        QTest::addColumn<bool>("offers");
        const Record handshake = protocol::handshakeRecord(GameNames[0], QStringLiteral("Иван"));
        QTest::newRow("nothing yet") << std::vector<Record> {} << false;
        QTest::newRow("handshake of the original protocol")
            << std::vector<Record> { handshake } << false;
        QTest::newRow("announcement with one1") << std::vector<Record> { handshake,
            protocol::announcementRecord(features({ Feature::Dice, Feature::OneConnection })) }
                                                << true;
        QTest::newRow("announcement without one1") << std::vector<Record> { handshake,
            protocol::announcementRecord(features({ Feature::Dice, Feature::Resume })) }
                                                   << false;
        QTest::newRow("resume request of a held session") << std::vector<Record> {
            protocol::resumeRequestRecord(3, 4, QByteArray(protocol::TokenSize, 'k'))
        } << true;
        QTest::newRow("resume token is no request") << std::vector<Record> {
            protocol::resumeTokenRecord(QByteArray(protocol::TokenSize, 'k'))
        } << false;
    }
    void offersOneConnection()
    {
        QFETCH(std::vector<Record>, first);
        QFETCH(bool, offers);
        QCOMPARE(LinkSession::offersOneConnection(first), offers);
    }

    // Who connects again to a held session: both, unless the session ran over the initiator's
    // one connection (then only the initiator), and nobody who never reached the partner.
    void mayReconnect_data()
    {
        QTest::addColumn<bool>("initiator");
        QTest::addColumn<bool>("knowsPartner");
        QTest::addColumn<bool>("oneConnection");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("initiator over two") << true << true << false << true;
        QTest::newRow("partner over two") << false << true << false << true;
        QTest::newRow("initiator over one") << true << true << true << true;
        QTest::newRow("partner over one waits") << false << true << true << false;
        QTest::newRow("no partner address") << true << false << false << false;
    }
    void mayReconnect()
    {
        QFETCH(bool, initiator);
        QFETCH(bool, knowsPartner);
        QFETCH(bool, oneConnection);
        QFETCH(bool, reconnects);
        LinkSession session;
        if (knowsPartner)
            session.setPartner(QHostAddress(QStringLiteral("192.0.2.7")));
        if (oneConnection)
            session.useOneConnection();
        QCOMPARE(session.mayReconnect(initiator), reconnects);
    }

    // A hold stops the pulse; the attempts to reach the partner start, and go on after a failed
    // one, only on a copy that may reconnect (the partner of a one-connection session waits).
    void holdAndRetries_data()
    {
        QTest::addColumn<bool>("initiator");
        QTest::addColumn<bool>("retries");
        QTest::newRow("initiator of a one-connection session") << true << true;
        QTest::newRow("partner of a one-connection session") << false << false;
    }
    void holdAndRetries()
    {
        QFETCH(bool, initiator);
        QFETCH(bool, retries);
        LinkSession session;
        session.setPartner(QHostAddress(QStringLiteral("192.0.2.7")));
        session.useOneConnection();
        session.heartbeat().start();
        QSignalSpy retryDue(&session.hold(), &SessionHold::retryDue);
        session.beginHold(initiator);
        QVERIFY(session.holding());
        QVERIFY(!session.heartbeat().running());
        QTest::qWait(SessionHold::FirstRetryMs * 2);
        QCOMPARE(retryDue.size(), retries ? 1 : 0);
        session.retryLater(initiator);
        QTest::qWait(SessionHold::FirstRetryMs * 3);
        QCOMPARE(retryDue.size(), retries ? 2 : 0);
        session.hold().stop();
    }

    // A held session that ran over one connection comes back over one: a new connect of the
    // hold keeps the route, any other connect and the session's end forget it.
    void routeOfAHeldSession()
    {
        LinkSession session;
        session.setPartner(QHostAddress(QStringLiteral("192.0.2.7")));
        session.useOneConnection();
        session.newConnect(true);
        QVERIFY(session.overOneConnection());
        session.newConnect(false);
        QCOMPARE(session.route(), LinkSession::Route::TwoConnections);
        session.useOneConnection();
        session.forget();
        QCOMPARE(session.route(), LinkSession::Route::TwoConnections);
        QVERIFY(session.partnerAddress().isNull() && session.partnerHost().isNull());
        QVERIFY(!session.mayReconnect(true));
    }

    // Once the choice is made (or a new connect starts), the fall-back's clocks say nothing
    // more: a late timeout would fail a connection that already works.
    void fallBackClocksStop()
    {
        LinkSession session;
        QSignalSpy connectBack(&session, &LinkSession::connectBackTimedOut);
        QSignalSpy announcement(&session, &LinkSession::announcementWaitOver);
        QSignalSpy twoWay(&session, &LinkSession::twoWayHandshakeTimedOut);

        session.startConnectBack(20);
        QTRY_COMPARE(connectBack.size(), 1);

        session.startConnectBack(20);
        session.awaitAnnouncement();
        QVERIFY(session.awaitingAnnouncement());
        session.useOneConnection();
        QVERIFY(session.overOneConnection());
        session.startTwoWayHandshake(20);
        session.newConnect(true);
        QTest::qWait(LinkSession::AnnouncementWaitMs + 200);
        QCOMPARE(connectBack.size(), 1);
        QCOMPARE(announcement.size(), 0);
        QCOMPARE(twoWay.size(), 0);

        // A failed connection back that nobody answers gives up after the wait.
        session.newConnect(false);
        session.awaitAnnouncement();
        QTRY_COMPARE_WITH_TIMEOUT(announcement.size(), 1, LinkSession::AnnouncementWaitMs * 3);
        session.giveUpOneConnection();
        QCOMPARE(session.route(), LinkSession::Route::TwoConnections);
    }
};

QTEST_GUILESS_MAIN(LinkSessionTest)
#include "tst_linksession.moc"
