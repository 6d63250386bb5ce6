// A link cut during a session, over real TCP on 127.0.0.1: between the two copies sits a
// proxy that can drop both connections and refuse new ones for a while. Copies that both
// speak "resume1" hold the session, come back together and play on with the same boards and
// scores, nothing lost or played twice (the referee and the digest judge every record); a cut
// longer than the hold, a partner whose program was started again and a partner that speaks
// only the original protocol end the session with a warning; an initiator whose program was
// started again and connects anew is told apart from a stranger: the held session ends with
// that warning and the new one begins; a stranger who connects during the hold is refused. With the
// proxy towards the initiator closed the partner cannot connect back: the session runs over the
// initiator's one connection and comes back over one. Positions that differ once both replays are
// in end the session with the drift warning.
#include "netcopies.h"
#include "protocol/extension.h"
#include "protocol/resume.h"
#include "ui/linktexts.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

// Forwards every connection accepted on one port to another port of 127.0.0.1, byte for
// byte. cut() drops every forwarded connection (both ends see them close) and, until
// restore(), nothing listens: new connections are refused.
class CuttingProxy : public QObject
{
public:
    CuttingProxy(int listenPort, int targetPort)
        : m_listenPort(listenPort)
        , m_targetPort(targetPort)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &CuttingProxy::accept);
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, quint16(m_listenPort)); }
    void cut()
    {
        m_server.close();
        const auto pairs = m_pairs;
        m_pairs.clear();
        for (const auto &[in, out] : pairs) {
            in->abort();
            out->abort();
            in->deleteLater();
            out->deleteLater();
        }
    }
    bool restore() { return listen(); }
    // Connections accepted since the start.
    int accepted() const { return m_accepted; }

private:
    void accept()
    {
        while (QTcpSocket *in = m_server.nextPendingConnection()) {
            ++m_accepted;
            auto *out = new QTcpSocket(this);
            in->setParent(this);
            m_pairs.emplace_back(in, out);
            connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
            connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
            connect(in, &QTcpSocket::disconnected, out, [out] { out->disconnectFromHost(); });
            connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
            out->connectToHost(QHostAddress::LocalHost, quint16(m_targetPort));
            // What the first end sends before the second has connected waits in the second's
            // write buffer.
            if (in->bytesAvailable() > 0)
                out->write(in->readAll());
        }
    }

    QTcpServer m_server;
    int m_listenPort;
    int m_targetPort;
    std::vector<std::pair<QTcpSocket *, QTcpSocket *>> m_pairs;
    int m_accepted = 0;
};

enum class CutAt { Move, Throw, DoublesChain, GameEnd };

// Two copies joined through two proxies, one for each direction. A listens on base - 5000
// and connects to base + 5000 (proxy to B), B listens on base + 5002 and connects to
// base - 4998 (proxy to A): the copies' own ports never meet, so every byte goes through a
// proxy.
struct CutPair
{
    NetPair pair { false, 7 };
    std::unique_ptr<CuttingProxy> toB, toA;
    int baseA = 0;
    int baseB = 0;
    // Nothing ever listens towards A: B's connection back is refused, one connection serves.
    bool backBlocked = false;

    NetCopy &a() { return pair.a(); }
    NetCopy &b() { return pair.b(); }

    QString start(bool bSpeaks = true)
    {
        for (int attempt = 0; attempt < 20 && !baseA; ++attempt) {
            const int base = freeBasePort();
            if (base && isPortFree(base + Connection::TwoOnCompShift + 2)
                && isPortFree(base - Connection::TwoOnCompShift + 2))
                baseA = base;
        }
        if (!baseA)
            return QStringLiteral("no free ports");
        baseB = baseA + 2;
        a().engine.setOfferedFeatures(protocol::FeatureSet::all());
        if (bSpeaks)
            b().engine.setOfferedFeatures(protocol::FeatureSet::all());
        toB = std::make_unique<CuttingProxy>(
            baseA + Connection::TwoOnCompShift, baseB + Connection::TwoOnCompShift);
        toA = std::make_unique<CuttingProxy>(
            baseB - Connection::TwoOnCompShift, baseA - Connection::TwoOnCompShift);
        if (!toB->listen() || (!backBlocked && !toA->listen()))
            return QStringLiteral("the proxies cannot listen");
        pair.base = baseA;
        if (!pair.startCopy(a(), false))
            return QStringLiteral("A does not listen");
        pair.base = baseB;
        if (!pair.startCopy(b(), true))
            return QStringLiteral("B does not listen");
        return {};
    }

    void cut()
    {
        toB->cut();
        toA->cut();
    }
    bool restore() { return toB->restore() && (backBlocked || toA->restore()); }
    // The session runs over A's connection alone, as it should with the way back blocked.
    bool linkShapeRight()
    {
        return a().link.oneConnection() == backBlocked && b().link.oneConnection() == backBlocked
            && a().link.incomingConnections() == (backBlocked ? 0 : 1)
            && b().link.gameSocketOpen() == !backBlocked;
    }

    bool bothHeld()
    {
        return a().link.holding() && b().link.holding() && a().engine.sessionHeld()
            && b().engine.sessionHeld();
    }
    bool bothLive()
    {
        return !a().engine.sessionHeld() && !b().engine.sessionHeld() && !a().link.holding()
            && !b().link.holding() && a().engine.sessionActive() && b().engine.sessionActive();
    }
    // Ticks both copies (the test loop is their timer) while waiting.
    bool tickUntil(const std::function<bool()> &done, int ms = 10000)
    {
        return waitFor(
            [&] {
                pair.tick();
                return done();
            },
            ms);
    }
    // After a resume the test's own count of records on their way starts again from what has
    // arrived: records lost in the cut and sent again are counted on one side only.
    void recount()
    {
        QTest::qWait(200);
        a().host.written = int(b().received.size());
        b().host.written = int(a().received.size());
    }
};

bool cutNow(CutAt at, const Engine &mover)
{
    switch (at) {
    case CutAt::Move:
        return mover.animation().moveAnimating && mover.animation().moveIsMine;
    case CutAt::Throw:
        return mover.throwAwaited();
    case CutAt::DoublesChain:
        return mover.dice().isDouble && mover.dice().movesPlayed >= 2
            && mover.animation().moveAnimating && mover.animation().moveIsMine;
    case CutAt::GameEnd:
        return mover.animation().gameOverShowing;
    }
    return false;
}

} // namespace

class ResumeTest : public QObject
{
    Q_OBJECT

private slots:
    void cutAndResumed_data();
    void cutAndResumed();
    void sessionEndsWithoutResume_data();
    void sessionEndsWithoutResume();
    void restartedPartnerCannotResume_data();
    void restartedPartnerCannotResume();
    void restartedInitiatorStartsANewSession_data();
    void restartedInitiatorStartsANewSession();
    void positionsThatDifferAreRefused_data();
    void positionsThatDifferAreRefused();
    void strangerDuringHoldIsRefused_data();
    void strangerDuringHoldIsRefused();
    void hangUpDuringHold();
    void partnerReconnectsToo();
    void deadLinkBoundOnBothConnections_data();
    void deadLinkBoundOnBothConnections();
};

void ResumeTest::cutAndResumed_data()
{
    QTest::addColumn<QString>("game");
    QTest::addColumn<CutAt>("at");
    QTest::addColumn<int>("cutMs");
    QTest::addColumn<bool>("one");
    QTest::newRow("move under way") << GameNames[0] << CutAt::Move << 300 << false;
    QTest::newRow("throw awaiting the partner's secret")
        << GameNames[0] << CutAt::Throw << 300 << false;
    QTest::newRow("doubles chain") << GameNames[1] << CutAt::DoublesChain << 300 << false;
    QTest::newRow("end of a game") << GameNames[2] << CutAt::GameEnd << 1500 << false;
    QTest::newRow("one connection, move under way") << GameNames[0] << CutAt::Move << 300 << true;
    QTest::newRow("one connection, throw awaiting the partner's secret")
        << GameNames[0] << CutAt::Throw << 300 << true;
}

void ResumeTest::cutAndResumed()
{
    QFETCH(QString, game);
    QFETCH(CutAt, at);
    QFETCH(int, cutMs);
    QFETCH(bool, one);
    CutPair t;
    t.backBlocked = one;
    const QString problem = t.start();
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));
    QVERIFY(t.pair.connect(game, 8000));
    QVERIFY(t.pair.settle().isEmpty());
    QVERIFY(t.a().engine.agreedFeatures().has(protocol::Feature::Resume));
    QVERIFY(t.linkShapeRight());

    // The random players act until the moment of the row, and the link is cut right then,
    // before what was just sent has left this process.
    NetPair &p = t.pair;
    std::mt19937 pick(3);
    bool cut = false;
    int lost = 0; // records sent and not yet arrived when the link was cut
    for (int n = 0; n < 40000 && !cut; ++n) {
        const QString bad = p.settle();
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
        RandomPlayer *player = nextPlayer(*p.playerA, *p.playerB,
            [&] { return std::uniform_int_distribution<int>(0, 1)(pick) == 1; });
        QVERIFY(player);
        player->act();
        p.observe();
        for (int ticks = 0; ticks < 80 && !cut; ++ticks) {
            for (NetCopy *c : { &t.a(), &t.b() }) {
                if (!cut && cutNow(at, c->engine)) {
                    lost = p.inFlight();
                    t.cut();
                    cut = true;
                }
            }
            if (!cut && at != CutAt::Throw)
                p.tick();
            else
                break;
        }
    }
    QVERIFY2(cut, "the moment of the row never came");
    // The move's and the throw's records were on their way: only a replay brings them.
    if (at == CutAt::Move || at == CutAt::Throw)
        QVERIFY(lost > 0);

    // Both hold the session, show it and take no click.
    QVERIFY(t.tickUntil([&] { return t.bothHeld(); }));
    for (NetCopy *c : { &t.a(), &t.b() }) {
        QCOMPARE(c->engine.view().hintText, Engine::HoldHint);
        QVERIFY(c->engine.sessionActive());
        const auto phase = c->engine.phase();
        const auto dice = c->engine.dice().leftUsed;
        c->engine.clickLeftDie();
        c->engine.clickBoard();
        QCOMPARE(c->engine.phase(), phase);
        QCOMPARE(c->engine.dice().leftUsed, dice);
    }
    // The copies run on while the link is down (a move ends, a game's end runs out).
    QVERIFY(!t.tickUntil([] { return false; }, cutMs));
    QVERIFY(t.bothHeld());

    QVERIFY(t.restore());
    QVERIFY(t.tickUntil([&] { return t.bothLive(); }, 15000));
    t.recount();
    QVERIFY(t.a().ui.warnings.isEmpty());
    QVERIFY(t.b().ui.warnings.isEmpty());
    // The link came back in the shape it had.
    QVERIFY(t.linkShapeRight());

    // The game goes on: both boards mirrored and both scores equal after every action, the
    // referee and the digests of every turn refusing nothing, up to the end of a later game.
    const int games = std::max(p.gamesDoneA, p.gamesDoneB) + 1;
    const QString bad = p.play(games);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    QVERIFY(t.a().engine.sessionActive() && t.b().engine.sessionActive());
    QVERIFY2(t.a().ui.warnings.isEmpty(), qPrintable(t.a().ui.warnings.join(" | ")));
    QVERIFY2(t.b().ui.warnings.isEmpty(), qPrintable(t.b().ui.warnings.join(" | ")));
    QCOMPARE(t.a().engine.score().myWeekPoints, t.b().engine.score().partnerWeekPoints);
    QCOMPARE(t.a().engine.score().partnerWeeks, t.b().engine.score().myWeeks);
}

void ResumeTest::sessionEndsWithoutResume_data()
{
    QTest::addColumn<bool>("bSpeaks");
    QTest::addColumn<int>("holdMs");
    QTest::newRow("the cut outlasts the hold") << true << 400;
    QTest::newRow("the partner speaks only the original protocol") << false << 120000;
}

void ResumeTest::sessionEndsWithoutResume()
{
    QFETCH(bool, bSpeaks);
    QFETCH(int, holdMs);
    CutPair t;
    const QString problem = t.start(bSpeaks);
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));
    t.a().link.setHoldTime(holdMs);
    t.b().link.setHoldTime(holdMs);
    QVERIFY(t.pair.connect(GameNames[0]));
    QVERIFY(t.pair.settle().isEmpty());
    QCOMPARE(t.a().engine.agreedFeatures().has(protocol::Feature::Resume), bSpeaks);

    t.cut();
    QVERIFY(t.tickUntil(
        [&] { return !t.a().engine.sessionActive() && !t.b().engine.sessionActive(); }));
    // Nothing comes back within the hold... and the link later is not taken for the old session.
    QVERIFY(t.restore());
    QVERIFY(!t.tickUntil([] { return false; }, 500));
    for (NetCopy *c : { &t.a(), &t.b() }) {
        QCOMPARE(c->ui.warnings, QStringList { LinkTexts::LinkLostText });
        QVERIFY(!c->link.holding());
        QCOMPARE(shownLink(c->link.view()).connectCaption, LinkTexts::ConnectCaptionText);
        QVERIFY(!c->engine.sessionActive());
    }
}

// The partner's program was closed and started again during the cut: it cannot take up a
// game it no longer has, and the initiator says so; over one connection as well, where the
// new program cannot connect back and answers on the initiator's connection.
void ResumeTest::restartedPartnerCannotResume_data()
{
    QTest::addColumn<bool>("one");
    QTest::newRow("two connections") << false;
    QTest::newRow("one connection") << true;
}

void ResumeTest::restartedPartnerCannotResume()
{
    QFETCH(bool, one);
    CutPair t;
    t.backBlocked = one;
    const QString problem = t.start();
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));
    QVERIFY(t.pair.connect(GameNames[0], 8000));
    QVERIFY(t.pair.settle().isEmpty());
    QVERIFY(t.linkShapeRight());

    t.cut();
    QVERIFY(t.tickUntil([&] { return t.bothHeld(); }));
    t.pair.dropB();
    t.pair.base = t.baseB;
    QVERIFY(t.pair.restartB());
    t.b().engine.setOfferedFeatures(protocol::FeatureSet::all());
    QVERIFY(t.restore());
    QVERIFY(t.tickUntil([&] { return !t.a().engine.sessionActive(); }, 15000));
    QVERIFY(t.tickUntil([&] { return !t.a().ui.warnings.isEmpty(); }));
    QCOMPARE(t.a().ui.warnings, QStringList { Engine::PartnerRestartedText });
    QVERIFY(!t.a().link.holding());
    QVERIFY(!t.b().engine.sessionActive());
}

// The initiator's program was closed and started again during the cut, and its player connects
// once more: the partner holding the old session takes the new handshake under the old
// partner's name for what it is, tells its player that the game cannot go on, ends the hold and
// answers the new session, also where it could not have reached the initiator itself (the
// session ran over the initiator's one connection, or the way back is still down).
void ResumeTest::restartedInitiatorStartsANewSession_data()
{
    QTest::addColumn<bool>("one");
    QTest::newRow("the session ran over one connection") << true;
    QTest::newRow("two connections, the way back still down") << false;
}

void ResumeTest::restartedInitiatorStartsANewSession()
{
    QFETCH(bool, one);
    CutPair t;
    t.backBlocked = one;
    const QString problem = t.start();
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));
    QVERIFY(t.pair.connect(GameNames[0], 8000));
    QVERIFY(t.pair.settle().isEmpty());
    QVERIFY(t.linkShapeRight());

    t.cut();
    QVERIFY(t.tickUntil([&] { return t.bothHeld(); }));
    t.pair.dropA();
    t.pair.base = t.baseA;
    QVERIFY(t.pair.restartA());
    t.a().engine.setOfferedFeatures(protocol::FeatureSet::all());
    QVERIFY(t.toB->restore());
    t.a().ui.game = GameNames[1];
    t.a().link.toggleConnection();
    QVERIFY2(t.tickUntil(
                 [&] {
                     return t.a().engine.sessionActive() && t.b().engine.sessionActive()
                         && !t.b().link.holding() && !t.b().ui.warnings.isEmpty();
                 },
                 15000),
        qPrintable(t.b().ui.warnings.join(" | ")));
    QCOMPARE(t.b().ui.warnings, QStringList { Engine::PartnerRestartedText });
    QVERIFY2(t.a().ui.warnings.isEmpty(), qPrintable(t.a().ui.warnings.join(" | ")));
    // The new session is the new initiator's: its game, B playing black, nothing held.
    QVERIFY(t.a().engine.isInitiator() && !t.b().engine.isInitiator());
    QCOMPARE(t.b().engine.gameName(), toWire(GameNames[1]));
    QVERIFY(!t.b().engine.sessionHeld());
    QVERIFY(t.pair.settle().isEmpty());
    const QString bad = t.pair.play(1);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    QCOMPARE(t.b().ui.warnings, QStringList { Engine::PartnerRestartedText });
    QVERIFY(t.a().ui.warnings.isEmpty());
}

// A copy whose board went wrong while the link was down (here: a checker of B's referee moved
// by hand) is found out by the digest after the replay, also when records were lost in the cut
// and each side's digest waits for the other's replay.
void ResumeTest::positionsThatDifferAreRefused_data()
{
    QTest::addColumn<bool>("recordsInFlight");
    QTest::addColumn<bool>("one");
    QTest::newRow("nothing on its way") << false << false;
    QTest::newRow("a move on its way") << true << false;
    QTest::newRow("a move on its way, one connection") << true << true;
}

void ResumeTest::positionsThatDifferAreRefused()
{
    QFETCH(bool, recordsInFlight);
    QFETCH(bool, one);
    CutPair t;
    t.backBlocked = one;
    const QString problem = t.start();
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));
    QVERIFY(t.pair.connect(GameNames[0], 8000));
    QVERIFY(t.pair.settle().isEmpty());
    NetPair &p = t.pair;
    if (recordsInFlight) {
        // The players act until a move of either side is under way, and the link is cut then.
        std::mt19937 pick(5);
        bool cut = false;
        for (int n = 0; n < 20000 && !cut; ++n) {
            QVERIFY(p.settle().isEmpty());
            RandomPlayer *player = nextPlayer(*p.playerA, *p.playerB,
                [&] { return std::uniform_int_distribution<int>(0, 1)(pick) == 1; });
            QVERIFY(player);
            player->act();
            p.observe();
            for (NetCopy *c : { &t.a(), &t.b() }) {
                if (!cut && cutNow(CutAt::Move, c->engine)) {
                    QVERIFY(p.inFlight() > 0);
                    t.cut();
                    cut = true;
                }
            }
        }
        QVERIFY(cut);
    } else {
        t.cut();
    }
    QVERIFY(t.tickUntil([&] { return t.bothHeld(); }));

    // One checker of B's own moves to another point in B's referee.
    t.b().engine.setUpReferee([](Referee &referee) {
        model::Position position = referee.position();
        const quint64 before = position.hash();
        for (int from = 1; from <= 24 && position.hash() == before; ++from) {
            for (int to = 1; to <= 24 && position.hash() == before; ++to) {
                model::Position tried = position;
                if (from != to && tried.moveMine(from, to))
                    position = tried;
            }
        }
        QVERIFY(position.hash() != before);
        referee.setPosition(position);
    });

    QVERIFY(t.restore());
    QVERIFY(t.tickUntil(
        [&] { return !t.a().engine.sessionActive() && !t.b().engine.sessionActive(); }, 15000));
    QVERIFY(
        t.tickUntil([&] { return !t.a().ui.warnings.isEmpty() && !t.b().ui.warnings.isEmpty(); }));
    QCOMPARE(t.a().ui.warnings, QStringList { Engine::ResumeDriftText });
    QCOMPARE(t.b().ui.warnings, QStringList { Engine::ResumeDriftText });
    QVERIFY(!t.a().link.holding() && !t.b().link.holding());
}

void ResumeTest::strangerDuringHoldIsRefused_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("from");
    const QString local = QStringLiteral("127.0.0.1");
    QTest::newRow("a new initiator's handshake")
        << QByteArray("a") << QByteArray("Натрапник") << local;
    // The partner's name is no secret: a handshake with it ends the held game only when it
    // comes from the computer the partner played on.
    QTest::newRow("the partner's name from another computer")
        << QByteArray("a") << toWire(QStringLiteral("Ана")) << QStringLiteral("127.0.0.2");
    QTest::newRow("a resume request with a guessed token")
        << QByteArray("rs0") << QByteArray(2 * protocol::TokenSize, '7') << local;
    QTest::newRow("a digest") << QByteArray("rd0/0") << QByteArray("-") << local;
}

// Someone connects to the waiting partner B while the link is down: the connection is closed,
// B holds on, and the true partner still comes back.
void ResumeTest::strangerDuringHoldIsRefused()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, text);
    QFETCH(QString, from);
    CutPair t;
    const QString problem = t.start();
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));
    QVERIFY(t.pair.connect(GameNames[0]));
    QVERIFY(t.pair.settle().isEmpty());
    t.cut();
    QVERIFY(t.tickUntil([&] { return t.bothHeld(); }));

    QTcpSocket stranger;
    QVERIFY2(stranger.bind(QHostAddress(from)), qPrintable(stranger.errorString()));
    stranger.connectToHost(QHostAddress::LocalHost, quint16(t.baseB + Connection::TwoOnCompShift));
    QVERIFY(stranger.waitForConnected(3000));
    Record record;
    record.setCommand(command);
    record.setText(text);
    stranger.write(encodeRecord(record));
    QVERIFY(t.tickUntil([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }));
    QVERIFY(t.b().link.holding());
    QVERIFY(t.b().engine.sessionActive());
    // B keeps nothing of the stranger (its own attempts towards A go on, and fail, meanwhile).
    QCOMPARE(t.b().link.incomingConnections(), 0);

    QVERIFY(t.restore());
    QVERIFY(t.tickUntil([&] { return t.bothLive(); }, 15000));
    t.recount();
    const QString bad = t.pair.play(1);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    QVERIFY(t.a().ui.warnings.isEmpty() && t.b().ui.warnings.isEmpty());
}

// The player gives up while the session is held: it ends at once on this side without a
// warning, and the partner, who is told when the link is there, is not kept waiting.
void ResumeTest::hangUpDuringHold()
{
    CutPair t;
    const QString problem = t.start();
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));
    QVERIFY(t.pair.connect(GameNames[0]));
    QVERIFY(t.pair.settle().isEmpty());
    t.cut();
    QVERIFY(t.tickUntil([&] { return t.bothHeld(); }));
    QCOMPARE(shownLink(t.b().link.view()).connectCaption, LinkTexts::DisconnectCaptionText);
    t.b().link.toggleConnection();
    QCOMPARE(t.b().ui.questions, QStringList { LinkTexts::ConfirmHangUpText });
    QVERIFY(t.tickUntil([&] { return !t.b().engine.sessionActive(); }));
    QVERIFY(!t.b().link.holding());
    QVERIFY(t.b().ui.warnings.isEmpty());
    QCOMPARE(shownLink(t.b().link.view()).connectCaption, LinkTexts::ConnectCaptionText);
    QVERIFY(t.a().link.holding());

    // A hang-up on a running link tells a partner that could resume: it ends at once.
    CutPair u;
    if (!u.start().isEmpty())
        QSKIP("no free ports");
    QVERIFY(u.pair.connect(GameNames[0]));
    QVERIFY(u.pair.settle().isEmpty());
    u.a().link.toggleConnection();
    QVERIFY(u.tickUntil([&] { return !u.b().engine.sessionActive(); }));
    QVERIFY(!u.b().link.holding());
    QVERIFY(u.tickUntil([&] { return !u.b().ui.warnings.isEmpty(); }));
    QCOMPARE(u.b().ui.warnings, QStringList { LinkTexts::LinkLostText });
}

// The way to the partner stays down while the way to the initiator is back: the partner's own
// attempts get through, and once the initiator can reach the partner again the session goes on.
void ResumeTest::partnerReconnectsToo()
{
    CutPair t;
    const QString problem = t.start();
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));
    QVERIFY(t.pair.connect(GameNames[0]));
    QVERIFY(t.pair.settle().isEmpty());
    t.cut();
    QVERIFY(t.tickUntil([&] { return t.bothHeld(); }));
    const int before = t.toA->accepted();
    QVERIFY(t.toA->restore());
    // Only B connects towards A: A's attempts go the other way, where nothing listens.
    QVERIFY(t.tickUntil([&] { return t.toA->accepted() > before; }));
    QVERIFY(t.bothHeld());
    QVERIFY(t.toB->restore());
    QVERIFY(t.tickUntil([&] { return t.bothLive(); }, 15000));
    t.recount();
    const QString bad = t.pair.play(1);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    QVERIFY(t.a().ui.warnings.isEmpty() && t.b().ui.warnings.isEmpty());
}

// Keepalive alone never fires while records wait unacknowledged: both connections of a session
// also carry a bound on that wait (TCP_USER_TIMEOUT), and keepalive follows the same time.
void ResumeTest::deadLinkBoundOnBothConnections_data()
{
    QTest::addColumn<int>("deadLinkMs"); // 0: the program's own
    QTest::addColumn<int>("userTimeout");
    QTest::addColumn<int>("keepIdle");
    QTest::newRow("the program's own")
        << 0 << Connection::DefaultDeadLinkMs << Connection::KeepAliveIdleSeconds;
    QTest::newRow("shortened") << 3000 << 3000 << 1;
}

void ResumeTest::deadLinkBoundOnBothConnections()
{
    QFETCH(int, deadLinkMs);
    QFETCH(int, userTimeout);
    QFETCH(int, keepIdle);
    NetPair pair;
    if (deadLinkMs) {
        pair.a().link.setDeadLinkTime(deadLinkMs);
        pair.b().link.setDeadLinkTime(deadLinkMs);
    }
    QVERIFY(pair.start());
    QVERIFY(pair.connect(GameNames[0]));
    for (NetCopy *c : { &pair.a(), &pair.b() }) {
        for (QTcpSocket *socket : { c->link.gameSocket(), c->link.incomingSocket(0) }) {
            QVERIFY(socket);
            const int fd = int(socket->socketDescriptor());
            unsigned int timeout = 0;
            int idle = 0;
            socklen_t size = sizeof timeout;
            QCOMPARE(::getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, &size), 0);
            size = sizeof idle;
            QCOMPARE(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size), 0);
            QCOMPARE(int(timeout), userTimeout);
            QCOMPARE(idle, keepIdle);
        }
    }
}

QTEST_MAIN(ResumeTest)
#include "tst_resume.moc"
