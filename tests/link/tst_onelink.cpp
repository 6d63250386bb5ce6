// One connection is enough: when the partner's connection back to the initiator cannot be
// made, two copies that both speak "one1" play over the initiator's connection alone; a copy
// that speaks only the original protocol, on either side, behaves as it always did. Two
// copies over 127.0.0.1 (netcopies.h), or one copy and a partner scripted by hand
// (fakepartner.h).
#include "fakepartner.h"
#include "protocol/extension.h"
#include "ui/linktexts.h"

#include <QTest>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

// A listener that never answers: its queue of connections waiting to be accepted is full, so
// the system drops every further connection request without a word (no refusal), as a
// router that drops what it does not forward.
class SilentListener
{
public:
    ~SilentListener()
    {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool listen(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_fd, 0) != 0)
            return false;
        // Fill the queue: these are never accepted.
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
            m_fillers.push_back(fd);
        }
        QTest::qWait(50);
        return true;
    }

private:
    int m_fd = -1;
    std::vector<int> m_fillers;
};

enum class Back { Opens, Refused, Unanswered };

// Makes A's listening port unreachable for B's connection back: nobody listens there
// (refused), or a listener that never answers holds it.
bool blockConnectionBack(NetPair &pair, Back back, SilentListener &silent)
{
    if (back == Back::Opens)
        return true;
    pair.a().link.serverSocket()->close();
    return back == Back::Refused || silent.listen(pair.base - Connection::TwoOnCompShift);
}

} // namespace

Q_DECLARE_METATYPE(Back)

class TestOneLink : public QObject
{
    Q_OBJECT

private slots:
    void connectionBack_data();
    void connectionBack();
    void originalProtocolOnEitherSide_data();
    void originalProtocolOnEitherSide();
    void initiatorThatReachesNobodyIsToldWhoMustConnect();
    void initiatorIsToldThatThePartnerCouldNotConnectBack_data();
    void initiatorIsToldThatThePartnerCouldNotConnectBack();
    void partnerThatRefusesAtOnceSaysNothingNew();
    void switchOnTheOutgoingConnection_data();
    void switchOnTheOutgoingConnection();
    void oneConnectionWithoutHandshakeIsClosed();
    void unreadRecordsOnTheOneConnectionEndTheSession();
    void hangUpOnTheOneConnection_data();
    void hangUpOnTheOneConnection();
};

// Both copies speak the feature. The connection back opens (two connections, as always), is
// refused, or gets no answer: the last two play over the initiator's connection alone, a whole
// game with the referee, the shared dice and the digest on.
void TestOneLink::connectionBack_data()
{
    QTest::addColumn<Back>("back");
    QTest::addColumn<bool>("one");
    QTest::newRow("connection back opens: two connections") << Back::Opens << false;
    QTest::newRow("connection back refused") << Back::Refused << true;
    QTest::newRow("connection back unanswered") << Back::Unanswered << true;
}

void TestOneLink::connectionBack()
{
    QFETCH(Back, back);
    QFETCH(bool, one);
    NetPair pair(false, 11);
    pair.a().engine.setOfferedFeatures(protocol::FeatureSet::all());
    pair.b().engine.setOfferedFeatures(protocol::FeatureSet::all());
    pair.b().link.setConnectBackTimeout(600);
    QVERIFY(pair.start());
    SilentListener silent;
    QVERIFY(blockConnectionBack(pair, back, silent));

    QVERIFY2(pair.connect(GameNames[2], 8000), qPrintable(pair.describe()));
    NetCopy &a = pair.a();
    NetCopy &b = pair.b();
    QCOMPARE(a.link.oneConnection(), one);
    QCOMPARE(b.link.oneConnection(), one);
    QCOMPARE(a.link.incomingConnections(), one ? 0 : 1);
    QCOMPARE(b.link.gameSocketOpen(), !one);
    QCOMPARE(a.engine.agreedFeatures(), protocol::FeatureSet::all());
    QCOMPARE(b.engine.agreedFeatures(), protocol::FeatureSet::all());
    QVERIFY(a.engine.referee().tracking() && b.engine.referee().tracking());
    QCOMPARE(
        shownLink(a.link.view()).reachNote, one ? LinkTexts::CallerUnreachableText : QString());
    QCOMPARE(shownLink(b.link.view()).reachNote, one ? LinkTexts::CalledFallbackText : QString());
    QCOMPARE(shownLink(b.link.view()).connectCaption, LinkTexts::DisconnectCaptionText);
    QVERIFY(b.link.view().connectEnabled);
    QCOMPARE(b.ui.hides, 1);
    // Each remembers the other under the address its one connection reaches.
    QCOMPARE(a.ui.remembered.size(), size_t(1));
    QCOMPARE(a.ui.remembered[0].second, QStringLiteral("Борис"));
    QCOMPARE(b.ui.remembered.size(), size_t(1));
    QCOMPARE(
        b.ui.remembered[0], std::make_pair(QStringLiteral("127.0.0.1"), QStringLiteral("Ана")));

    const QString bad = pair.play(1);
    QVERIFY2(bad.isEmpty(), qPrintable(bad + "\n" + pair.describe()));
    QVERIFY(a.engine.sessionActive() && b.engine.sessionActive());
    QVERIFY(a.engine.referee().tracking() && b.engine.referee().tracking());
    QVERIFY2(a.ui.warnings.isEmpty() && b.ui.warnings.isEmpty(),
        qPrintable((a.ui.warnings + b.ui.warnings).join(u'\n')));
}

// A copy that speaks only the original protocol: it never offers the feature, so the partner
// never falls back. When the connection back is refused, the called copy says so as it always
// did, and no session starts.
void TestOneLink::originalProtocolOnEitherSide_data()
{
    QTest::addColumn<bool>("initiatorSpeaks");
    QTest::addColumn<bool>("partnerSpeaks");
    QTest::newRow("original initiator") << false << true;
    QTest::newRow("original partner") << true << false;
    QTest::newRow("both original") << false << false;
}

void TestOneLink::originalProtocolOnEitherSide()
{
    QFETCH(bool, initiatorSpeaks);
    QFETCH(bool, partnerSpeaks);
    NetPair pair;
    if (initiatorSpeaks)
        pair.a().engine.setOfferedFeatures(protocol::FeatureSet::all());
    if (partnerSpeaks)
        pair.b().engine.setOfferedFeatures(protocol::FeatureSet::all());
    QVERIFY(pair.start());
    pair.a().link.serverSocket()->close();
    pair.a().ui.game = GameNames[2];
    pair.a().link.toggleConnection();

    NetCopy &a = pair.a();
    NetCopy &b = pair.b();
    QVERIFY(waitFor([&] { return !b.ui.warnings.isEmpty(); }, 5000));
    QCOMPARE(b.ui.warnings, QStringList { LinkTexts::ConnectFailedText });
    QCOMPARE(shownLink(b.link.view()).reachNote,
        partnerSpeaks ? LinkTexts::CallBackFailedText : QString());
    QTest::qWait(300);
    QVERIFY(!a.engine.sessionActive() && !b.engine.sessionActive());
    QVERIFY(!a.link.oneConnection() && !b.link.oneConnection());
    // The initiator has read nothing of its outgoing connection and answered nothing.
    QVERIFY(a.received.empty());
    QVERIFY(b.received.empty());
}

// The initiator's connect is refused: the warning of old, and the control window's note says
// that the partner must connect to this player, whose port must then be open.
void TestOneLink::initiatorThatReachesNobodyIsToldWhoMustConnect()
{
    NetCopy a(QStringLiteral("Ана"));
    a.engine.setOfferedFeatures(protocol::FeatureSet::all());
    const int base = freeBasePort();
    QVERIFY(base);
    a.link.start(base, false);
    a.link.startListening();
    QVERIFY(a.link.setTwoOnComp(true));
    a.link.toggleConnection(); // nobody listens on base + 5000
    QVERIFY(waitFor([&] { return !a.ui.warnings.isEmpty(); }));
    QCOMPARE(a.ui.warnings, QStringList { LinkTexts::ConnectFailedText });
    QCOMPARE(shownLink(a.link.view()).reachNote,
        LinkTexts::PartnerUnreachableText.arg(base - Connection::TwoOnCompShift));
    QVERIFY(
        shownLink(a.link.view()).reachNote.contains(QStringLiteral("Нека той се свърже с вас")));
    QVERIFY(a.link.view().connectEnabled);
    QCOMPARE(shownLink(a.link.view()).connectCaption, LinkTexts::ConnectCaptionText);
}

// The partner takes the initiator's connection, cannot connect back (the initiator's port is
// closed) and has no one-connection fallback with it: once its handshake timeout gives the
// connection up, the initiator's player is told what happened and what to do, over real TCP.
void TestOneLink::initiatorIsToldThatThePartnerCouldNotConnectBack_data()
{
    QTest::addColumn<bool>("initiatorSpeaks");
    QTest::addColumn<bool>("partnerSpeaks");
    QTest::newRow("partner speaks only the original records") << true << false;
    QTest::newRow("initiator without the feature") << false << true;
}

void TestOneLink::initiatorIsToldThatThePartnerCouldNotConnectBack()
{
    QFETCH(bool, initiatorSpeaks);
    QFETCH(bool, partnerSpeaks);
    NetPair pair;
    NetCopy &a = pair.a();
    NetCopy &b = pair.b();
    if (initiatorSpeaks)
        a.engine.setOfferedFeatures(protocol::FeatureSet::all());
    if (partnerSpeaks)
        b.engine.setOfferedFeatures(protocol::FeatureSet::all());
    QVERIFY(pair.start());
    b.link.setHandshakeTimeout(1500);
    a.link.serverSocket()->close();
    a.ui.game = GameNames[2];
    a.link.toggleConnection();
    QVERIFY(waitFor(
        [&] {
            pair.tick();
            return !a.ui.warnings.isEmpty();
        },
        8000, 10));
    // The port named is the one the partner could not reach: this copy's server port.
    const int port = pair.base - Connection::TwoOnCompShift;
    QCOMPARE(a.ui.warnings, QStringList { LinkTexts::NoConnectionBackText.arg(port) });
    QVERIFY(a.ui.warnings[0].contains(QStringLiteral("портът ви %1").arg(port)));
    QVERIFY(a.ui.warnings[0].contains(QStringLiteral("Нека партньорът се свърже с вас")));
    QVERIFY(a.ui.warnings[0].contains(QStringLiteral("Отвори порта в рутера")));
    QCOMPARE(b.ui.warnings, QStringList { LinkTexts::ConnectFailedText });
    QVERIFY(!a.engine.sessionActive() && !b.engine.sessionActive());
    QCOMPARE(shownLink(a.link.view()).connectCaption, LinkTexts::ConnectCaptionText);
    QVERIFY(a.link.view().connectEnabled);
}

// A partner that closes the initiator's connection at once (it is busy, or refuses it) has not
// tried to connect back: the initiator hears nothing new, as before.
void TestOneLink::partnerThatRefusesAtOnceSaysNothingNew()
{
    NetCopy a(QStringLiteral("Ана"), true);
    a.engine.setOfferedFeatures(protocol::FeatureSet::all());
    FakePartner fake;
    const int base = freeBasePort();
    QVERIFY(base);
    a.link.start(base, false);
    a.link.startListening();
    QVERIFY(a.link.setTwoOnComp(true));
    QVERIFY(fake.listen(base + Connection::TwoOnCompShift));
    a.link.toggleConnection();
    QVERIFY(waitFor([&] { return fake.in && !fake.records.empty(); }));
    fake.in->abort();
    QVERIFY(waitFor([&] { return !a.link.gameSocketActive(); }));
    QTest::qWait(300);
    QVERIFY2(a.ui.warnings.isEmpty(), qPrintable(a.ui.warnings.join(u'\n')));
    QVERIFY(!a.engine.sessionActive());
}

// What the initiator takes from its own outgoing connection: the partner's records only after
// a switch that comes first, while it offers the feature and no connection back exists.
// Everything else there is dropped unread, as it always was.
void TestOneLink::switchOnTheOutgoingConnection_data()
{
    QTest::addColumn<bool>("offers");
    QTest::addColumn<bool>("connectBack");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("session");
    const QByteArray handshake
        = encodeRecord(makeRecord("a", QStringLiteral("Фалшив"), GameNames[2]));
    const QByteArray turn = encodeRecord(protocol::oneConnectionRecord());
    QTest::newRow("switch, then the handshake") << true << false << turn + handshake << true;
    QTest::newRow("switch cut into bytes follows later") << true << false << turn.left(2) << true;
    QTest::newRow("a handshake without the switch") << true << false << handshake << false;
    QTest::newRow("another record before the switch")
        << true << false << encodeRecord(makeRecord("c", QStringLiteral("ало"))) + turn + handshake
        << false;
    QTest::newRow("the switch with a text")
        << true << false << encodeRecord(makeRecord("u", QStringLiteral("x"))) + handshake << false;
    QTest::newRow("switch to a copy that does not offer it")
        << false << false << turn + handshake << false;
    QTest::newRow("switch after the connection back opened")
        << true << true << turn + handshake << false;
}

void TestOneLink::switchOnTheOutgoingConnection()
{
    QFETCH(bool, offers);
    QFETCH(bool, connectBack);
    QFETCH(QByteArray, first);
    QFETCH(bool, session);
    NetCopy a(QStringLiteral("Ана"), true);
    if (offers)
        a.engine.setOfferedFeatures(protocol::FeatureSet::all());
    FakePartner fake;
    const int base = freeBasePort();
    QVERIFY(base);
    a.link.start(base, false);
    a.link.startListening();
    QVERIFY(a.link.setTwoOnComp(true));
    QVERIFY(fake.listen(base + Connection::TwoOnCompShift));
    a.link.toggleConnection();
    QVERIFY(waitFor([&] { return fake.in && !fake.records.empty(); }));
    if (connectBack) {
        QVERIFY(fake.connectTo(base - Connection::TwoOnCompShift));
        QVERIFY(waitFor([&] { return a.link.incomingConnections() == 1; }));
    }
    fake.in->write(first);
    if (first.size() < 8) { // the rest of the switch, and the handshake, come later
        QTest::qWait(50);
        fake.in->write(encodeRecord(protocol::oneConnectionRecord()).mid(first.size())
            + encodeRecord(makeRecord("a", QStringLiteral("Фалшив"), GameNames[2])));
    }
    if (session) {
        QVERIFY(waitFor([&] { return a.engine.sessionActive(); }));
        QVERIFY(a.link.oneConnection());
        QCOMPARE(a.engine.partnerName(), toWire(QStringLiteral("Фалшив")));
        // The initiator's records come back on the same connection.
        const size_t before = fake.records.size();
        a.engine.sendChat(QStringLiteral("здрасти"));
        QVERIFY(waitFor([&] { return fake.records.size() > before; }));
        QCOMPARE(fake.records.back().command, QByteArray("c"));
    } else {
        QTest::qWait(300);
        QVERIFY(!a.engine.sessionActive());
        QVERIFY(!a.link.oneConnection());
        QVERIFY(a.received.empty());
    }
}

// After the switch, the one connection must bring the partner's handshake within the
// handshake timeout, like an accepted connection; otherwise it is closed.
void TestOneLink::oneConnectionWithoutHandshakeIsClosed()
{
    NetCopy a(QStringLiteral("Ана"), true);
    a.engine.setOfferedFeatures(protocol::FeatureSet::all());
    a.link.setHandshakeTimeout(300);
    FakePartner fake;
    const int base = freeBasePort();
    QVERIFY(base);
    a.link.start(base, false);
    a.link.startListening();
    QVERIFY(a.link.setTwoOnComp(true));
    QVERIFY(fake.listen(base + Connection::TwoOnCompShift));
    a.link.toggleConnection();
    QVERIFY(waitFor([&] { return fake.in && !fake.records.empty(); }));
    fake.in->write(encodeRecord(protocol::oneConnectionRecord()));
    QVERIFY(waitFor([&] { return a.link.oneConnection(); }));
    QVERIFY(waitFor([&] { return !a.link.gameSocketActive(); }, 3000));
    QVERIFY(waitFor(
        [&] { return shownLink(a.link.view()).connectCaption == LinkTexts::ConnectCaptionText; }));
    QVERIFY(a.link.view().connectEnabled);
    QVERIFY(!a.engine.sessionActive());
}

// The write limit holds on the one connection: an initiator that never reads what the partner
// writes there loses the session instead of making the partner's buffer grow.
void TestOneLink::unreadRecordsOnTheOneConnectionEndTheSession()
{
    NetCopy b(QStringLiteral("Борис"), true);
    b.engine.setOfferedFeatures(protocol::FeatureSet::all());
    b.link.setWriteLimit(4096);
    const int base = freeBasePort();
    QVERIFY(base);
    b.link.start(base, true);
    b.link.startListening();
    QVERIFY(b.link.setTwoOnComp(true)); // b listens on base + 5000 and calls back base - 5000
    QTcpSocket initiator; // nobody listens on base - 5000: the connection back is refused
    initiator.connectToHost(QHostAddress::LocalHost, quint16(base + Connection::TwoOnCompShift));
    QVERIFY(waitFor([&] { return initiator.state() == QAbstractSocket::ConnectedState; }));
    initiator.write(encodeRecord(makeRecord("a", QStringLiteral("Ана"), GameNames[2])));
    initiator.write(encodeRecord(protocol::announcementRecord(protocol::FeatureSet::all())));
    QVERIFY(waitFor([&] { return b.engine.sessionActive(); }));
    QVERIFY(b.link.oneConnection());
    // The initiator reads nothing; the partner talks on.
    for (int i = 0; i < 200 && b.link.oneConnection(); ++i)
        b.engine.sendChat(QString(200, QLatin1Char('x')));
    QVERIFY(!b.link.oneConnection());
    QVERIFY(waitFor([&] { return !b.engine.sessionActive(); }));
    QCOMPARE(b.link.incomingConnections(), 0);
    QVERIFY(waitFor([&] { return b.ui.warnings.contains(LinkTexts::LinkLostText); }));
}

// Either player hangs up: the one connection closes, the other player is told the link was
// lost, the player who hung up is not.
void TestOneLink::hangUpOnTheOneConnection_data()
{
    QTest::addColumn<bool>("initiatorHangsUp");
    QTest::newRow("the initiator hangs up") << true;
    QTest::newRow("the partner hangs up") << false;
}

void TestOneLink::hangUpOnTheOneConnection()
{
    QFETCH(bool, initiatorHangsUp);
    NetPair pair(true);
    pair.a().engine.setOfferedFeatures(protocol::FeatureSet::all());
    pair.b().engine.setOfferedFeatures(protocol::FeatureSet::all());
    QVERIFY(pair.start());
    pair.a().link.serverSocket()->close();
    QVERIFY(pair.connect(GameNames[2]));
    QVERIFY(pair.a().link.oneConnection());
    NetCopy &leaver = initiatorHangsUp ? pair.a() : pair.b();
    NetCopy &stayer = initiatorHangsUp ? pair.b() : pair.a();
    leaver.link.toggleConnection();
    QCOMPARE(leaver.ui.questions, QStringList { LinkTexts::ConfirmHangUpText });
    QVERIFY(
        waitFor([&] { return !leaver.engine.sessionActive() && !stayer.engine.sessionActive(); }));
    QVERIFY(waitFor([&] { return stayer.ui.warnings.contains(LinkTexts::LinkLostText); }));
    QTest::qWait(100);
    QVERIFY(leaver.ui.warnings.isEmpty());
    QCOMPARE(stayer.ui.warnings, QStringList { LinkTexts::LinkLostText });
    for (NetCopy *c : { &leaver, &stayer }) {
        QVERIFY(!c->link.oneConnection());
        QVERIFY(!c->link.gameSocketActive());
        QCOMPARE(shownLink(c->link.view()).connectCaption, LinkTexts::ConnectCaptionText);
    }
}

QTEST_MAIN(TestOneLink)
#include "tst_onelink.moc"
