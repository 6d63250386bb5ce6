// Two copies of the program in one process, joined by real TCP connections over 127.0.0.1.
//
// NetCopy is one copy: an Engine, its Connection, a host that forwards the engine's calls
// to the Connection and a LinkUi that answers questions and records warnings (and how they
// were shown: nested in another warning, inside the tick). The copy's tick runs either from
// a 1 ms QTimer (realTimer) or from the test loop (tick()).
//
// Both copies run on one computer, so they use the two-copies switch: the first copy listens
// on base - 5000 and connects to base + 5000, the second (started as a second instance) the
// other way round. Both then connect to 127.0.0.1, so each remembers the other under
// "127.0.0.1", and the partner's connect-back goes through the real address of the accepted
// connection.
#pragma once

#include "link/connection.h"
#include "twocopies.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tabla::testing {

// True when a server can listen on port of every local IPv4 address right now.
inline bool PortFree(int port)
{
    if (port < 1024 || port > 65535)
        return false;
    QTcpServer probe;
    return probe.listen(QHostAddress::AnyIPv4, quint16(port));
}

// A base port P for two copies on one computer: P - 5000, P and P + 5000 are free. The system
// picks a free port; the others are checked.
inline int FreeBasePort()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::AnyIPv4, 0))
            continue;
        const int low = probe.serverPort();
        probe.close();
        const int base = low + Connection::TwoOnCompShift;
        if (base + Connection::TwoOnCompShift > 65535)
            continue;
        if (PortFree(low) && PortFree(base) && PortFree(base + Connection::TwoOnCompShift))
            return base;
    }
    return 0;
}

// Runs the event loop until done() holds or the time is up.
template <typename Done> bool WaitFor(Done done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class NetUi : public LinkUi
{
public:
    QString ip = QStringLiteral("127.0.0.1");
    QString game = GameNames[2];
    QString name;
    bool answerYes = true;
    QStringList warnings;
    QStringList questions;
    std::vector<std::pair<QString, QString>> remembered;
    bool chatEnabled = false;
    bool twoOnCompEnabled = true;
    int hides = 0;
    // Set by NetCopy while its tick runs.
    bool insideTick = false;
    // Warnings shown while the tick ran; the deepest nesting of warnings seen.
    int warningsInsideTick = 0;
    int deepestWarning = 0;
    // Runs while a warning is "open", as a modal box's own event loop would run the program.
    std::function<void(const QString &)> whileWarning;

    void warn(const QString &text) override
    {
        warnings << text;
        if (insideTick)
            ++warningsInsideTick;
        ++m_warningDepth;
        deepestWarning = std::max(deepestWarning, m_warningDepth);
        if (whileWarning)
            whileWarning(text);
        --m_warningDepth;
    }
    bool ask(const QString &text) override
    {
        questions << text;
        return answerYes;
    }
    QString ipText() override { return ip; }
    QString gameName() override { return game; }
    QString myName() override { return name; }
    void hideControlWindow() override { ++hides; }
    void rememberPartner(const QString &address, const QString &n) override
    {
        remembered.emplace_back(address, n);
    }
    void setChatEnabled(bool on) override { chatEnabled = on; }
    void setTwoOnCompEnabled(bool on) override { twoOnCompEnabled = on; }

private:
    int m_warningDepth = 0;
};

class NetHost : public EngineHost
{
public:
    Connection *link = nullptr;
    NetUi *ui = nullptr;
    QTimer *timer = nullptr; // null: the test loop ticks
    int sent = 0; // records written on an open outgoing connection
    int endSessions = 0;
    QStringList partnerLines;

    void setTimerActive(bool on) override
    {
        if (!timer)
            return;
        if (on)
            timer->start();
        else
            timer->stop();
    }
    void sendRecord(const GameMessage &record) override
    {
        if (link->gameSocketOpen())
            ++sent;
        link->sendRecord(record);
    }
    void closeNewestIncoming() override { link->closeNewestIncoming(); }
    void endSession() override
    {
        ++endSessions;
        link->endSession();
    }
    void sessionStarted() override { link->sessionStarted(); }
    void rememberPartner(const QString &name) override { link->rememberPartner(name); }
    QString myName() override { return ui->name; }
    void showPartnerLine(const QString &line) override { partnerLines << line; }
    void setChatEnabled(bool on) override { ui->chatEnabled = on; }
};

class NetCopy
{
public:
    explicit NetCopy(const QString &name, bool realTimer = false)
        : engine(&host)
        , link(engine, &ui)
    {
        ui.name = name;
        host.link = &link;
        host.ui = &ui;
        if (realTimer) {
            timer.setInterval(1);
            timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&timer, &QTimer::timeout, [this] { runTick(); });
            host.timer = &timer;
        }
        QObject::connect(&link, &Connection::recordReceived,
            [this](const GameMessage &r) { received.push_back(r); });
        engine.drawBoard();
    }

    // One tick, when the copy's timer is on (test-loop ticking).
    void tick()
    {
        if (engine.timerEnabled)
            runTick();
    }
    void runTick()
    {
        ui.insideTick = true;
        engine.tick();
        ui.insideTick = false;
    }

    NetHost host;
    NetUi ui;
    QTimer timer;
    Engine engine;
    Connection link;
    std::vector<GameMessage> received;
};

// Two copies set up for one computer: a is the first copy, b the second instance.
class NetPair
{
public:
    explicit NetPair(bool realTimer = false, quint32 seed = 1)
        : m_realTimer(realTimer)
        , m_seed(seed)
        , m_rng(seed)
    {
        m_a = std::make_unique<NetCopy>(QStringLiteral("Ана"), realTimer);
        m_b = std::make_unique<NetCopy>(QStringLiteral("Борис"), realTimer);
        makePlayers();
    }

    NetCopy &a() { return *m_a; }
    NetCopy &b() { return *m_b; }

    // Picks the ports; then both copies start and press the two-copies switch. False when
    // no ports were free or a copy cannot listen.
    bool start() { return pickPorts() && startCopy(*m_a, false) && startCopy(*m_b, true); }
    bool pickPorts()
    {
        base = FreeBasePort();
        return base != 0;
    }
    // One copy starts (second: as a second instance) and presses the two-copies switch.
    bool startCopy(NetCopy &c, bool second)
    {
        c.link.start(base, second);
        c.link.startListening();
        return c.link.setTwoOnComp(true) && c.link.isListening();
    }

    // The partner's program ends without a word: its sockets simply close.
    void dropB() { m_b.reset(); }
    // A new copy of the partner's program starts on the same ports; the game counts start
    // again from the new session.
    bool restartB()
    {
        m_b = std::make_unique<NetCopy>(QStringLiteral("Борис"), m_realTimer);
        ++m_seed;
        makePlayers();
        m_a->host.sent = 0; // what A sent to the old partner is not awaited by the new one
        m_a->received.clear();
        endsA.clear();
        endsB.clear();
        gamesDoneA = gamesDoneB = 0;
        wasOverA = m_a->engine.gameOverShowing;
        wasOverB = false;
        return startCopy(*m_b, true);
    }

    // A's player connects to B with the given game; true once both sessions run.
    bool connect(const QString &game, int ms = 5000)
    {
        a().ui.game = game;
        a().link.toggleConnection();
        return WaitFor(
            [this] { return m_a->engine.sessionActive && m_b->engine.sessionActive; }, ms);
    }

    int inFlight() const
    {
        return m_a->host.sent - int(m_b->received.size()) + m_b->host.sent
            - int(m_a->received.size());
    }

    // Lets the sockets deliver everything that was sent.
    bool deliver(int ms = 5000)
    {
        return WaitFor([this] { return inFlight() == 0; }, ms);
    }

    void tick()
    {
        m_a->tick();
        observe();
        m_b->tick();
        observe();
        ++ticks;
    }

    struct GameEnd
    {
        bool won;
        GameMode mode;
    };
    std::vector<GameEnd> endsA, endsB;
    int gamesDoneA = 0, gamesDoneB = 0;
    long long ticks = 0;
    int checks = 0;

    void observe()
    {
        watch(m_a->engine, wasOverA, endsA, gamesDoneA);
        watch(m_b->engine, wasOverB, endsB, gamesDoneB);
    }

    // Ticks and delivers until nothing moves and nothing is on its way.
    QString settle(int maxTicks = 20000)
    {
        const Engine &ea = m_a->engine;
        const Engine &eb = m_b->engine;
        for (int i = 0; i < maxTicks; ++i) {
            if (!deliver())
                return QStringLiteral("records did not arrive (%1 in flight)").arg(inFlight());
            observe();
            const bool busy = Animating(ea) || Animating(eb) || ea.gameOverShowing
                || eb.gameOverShowing || EventProcessable(ea) || EventProcessable(eb);
            if (!busy)
                return {};
            tick();
        }
        return QStringLiteral("the copies did not settle within %1 ticks").arg(maxTicks);
    }

    // The two boards show one position, the scores are each other's mirror, both copies
    // play the same game and exactly one of them can act.
    QString checkQuiescent()
    {
        ++checks;
        const Engine &ea = m_a->engine;
        const Engine &eb = m_b->engine;
        QString out = BoardsMirror(ea, eb);
        if (!out.isEmpty())
            return QStringLiteral("boards differ:\n") + out;
        const int active = int(IsActive(ea.turnState())) + int(IsActive(eb.turnState()));
        if (active == 0 || (active == 2 && !(ea.turnState() == TurnState::Throw && eb.turnState() == TurnState::Throw)))
            return QStringLiteral("turns out of step: %1 / %2")
                .arg(TurnStateName(ea.turnState()), TurnStateName(eb.turnState()));
        if (gamesDoneA != gamesDoneB)
            return QStringLiteral("games completed differ: %1 vs %2")
                .arg(gamesDoneA)
                .arg(gamesDoneB);
        const std::pair<QString, QString> labels[] = {
            { ea.view.resultLabel, eb.view.resultLabel },
            { ea.view.marsLabel, eb.view.marsLabel },
            { ea.view.result7Label, eb.view.result7Label },
            { ea.view.mars7Label, eb.view.mars7Label },
        };
        for (const auto &[la, lb] : labels) {
            if (la != TwoCopies::Swapped(lb))
                return QStringLiteral("scores are not each other's mirror: %1 vs %2").arg(la, lb);
        }
        if (ea.view.gameNameLabel != eb.view.gameNameLabel)
            return QStringLiteral("game labels differ: %1 vs %2")
                .arg(ea.view.gameNameLabel, eb.view.gameNameLabel);
        return {};
    }

    QString describe() const
    {
        return QStringLiteral("port %1, games done %2/%3, tick %4\nA: %5B: %6")
            .arg(base)
            .arg(gamesDoneA)
            .arg(gamesDoneB)
            .arg(ticks)
            .arg(DumpState(m_a->engine), DumpState(m_b->engine));
    }

    // The random players play until both copies have completed `games` games, checking the
    // two copies after every action has been delivered and played back.
    QString play(int games, long long maxActions = 0)
    {
        if (maxActions == 0)
            maxActions = 3000LL * games + 1000;
        QString bad = settle();
        for (long long n = 0; bad.isEmpty() && n < maxActions; ++n) {
            if (gamesDoneA >= games && gamesDoneB >= games)
                return {};
            bad = checkQuiescent();
            if (!bad.isEmpty())
                break;
            RandomPlayer *p = nullptr;
            if (playerA->wantsToAct() && playerB->wantsToAct())
                p = std::uniform_int_distribution<int>(0, 1)(m_rng) ? &*playerA : &*playerB;
            else if (playerA->wantsToAct())
                p = &*playerA;
            else if (playerB->wantsToAct())
                p = &*playerB;
            if (!p) {
                bad = QStringLiteral("no player can act");
                break;
            }
            p->act();
            observe();
            if (!playerA->error().isEmpty() || !playerB->error().isEmpty()) {
                bad = QStringLiteral("player: ") + playerA->error() + playerB->error();
                break;
            }
            bad = settle();
        }
        if (bad.isEmpty() && (gamesDoneA < games || gamesDoneB < games))
            bad = QStringLiteral("games did not finish within the action bound");
        return bad.isEmpty() ? QString() : bad + QStringLiteral("\n") + describe();
    }

    std::optional<RandomPlayer> playerA, playerB;
    int base = 0;

private:
    void makePlayers()
    {
        TwoCopies::seedDice(m_a->engine, m_seed * 104729u + 11);
        TwoCopies::seedDice(m_b->engine, m_seed * 104729u + 13);
        playerA.emplace(m_a->engine, m_seed * 7919u + 1);
        playerB.emplace(m_b->engine, m_seed * 7919u + 2);
        auto caughtUp = [this] { return inFlight() == 0; };
        playerA->mayResign = caughtUp;
        playerB->mayResign = caughtUp;
    }

    bool m_realTimer;
    quint32 m_seed;
    std::unique_ptr<NetCopy> m_a, m_b;
    static void watch(const Engine &e, bool &wasOver, std::vector<GameEnd> &ends, int &done)
    {
        if (e.gameOverShowing && !wasOver)
            ends.push_back({ e.turnState() == TurnState::Won, e.gameMode });
        if (!e.gameOverShowing && wasOver)
            ++done;
        wasOver = e.gameOverShowing;
    }

    bool wasOverA = false, wasOverB = false;
    std::mt19937 m_rng;
};

} // namespace tabla::testing
