// Two copies of the program in one process, joined by real TCP connections over 127.0.0.1.
//
// NetCopy is one copy: an Engine, its Connection, a host that forwards the engine's calls
// to the Connection and a LinkUi that answers questions and records warnings (and how they
// were shown: nested in another warning, inside the tick). The copy's
// tick runs either from a 1 ms QTimer (realTimer) or from the test loop (tick()).
//
// Both copies run on one computer, so they use the two-copies switch: the first copy listens
// on base - 5000 and connects to base + 5000, the second (started as a second instance) the
// other way round. Both then connect to 127.0.0.1, so each remembers the other under
// "127.0.0.1", and the partner's connect-back goes through the real address of the accepted
// connection.
#pragma once

#include "link/connection.h"
#include "recordinghost.h"
#include "twocopies.h"
#include "ui/linktexts.h"

#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tabla::testsupport {

// True when the system has the IPv6 loopback address ::1.
bool hasIPv6Loopback();

// True when a server can listen on port of every local address (IPv4 and, where the system
// has it, IPv6) right now.
bool isPortFree(int port);

// A base port P for two copies on one computer: P - 5000, P and P + 5000 are free and within
// the ports the program accepts. Ports are picked at random below the system's range for
// outgoing connections, so that neither a parallel test's listener nor anyone's outgoing
// connection takes them while the test runs. 0 when none was found.
int freeBasePort();
// A port P for one copy: P and P + 5000 (where the two-copies switch moves it) are free.
int freePort();

// Runs the event loop until done() holds or the time is up; false when it is up. With pauseMs,
// each round also waits that long (QTest::qWait), for loops that click as they wait.
bool waitFor(const std::function<bool()> &done, int ms = 5000, int pauseMs = 0);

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

    void warn(const LinkNotice &notice) override
    {
        // What the windows would show, byte for byte.
        const QString text = LinkTexts::warning(notice);
        warnings << text;
        if (insideTick)
            ++warningsInsideTick;
        ++m_warningDepth;
        deepestWarning = std::max(deepestWarning, m_warningDepth);
        if (whileWarning)
            whileWarning(text);
        --m_warningDepth;
    }
    bool ask(LinkQuestion question) override
    {
        questions << LinkTexts::question(question);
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

// The test host of a copy with a Connection: it records what the engine asks, as every test
// host does, and forwards what concerns the link to the Connection, as the program's own host
// does. The records it sends are counted, not kept (a long run sends very many).
class NetHost : public RecordingHost
{
public:
    Connection *link = nullptr;
    NetUi *ui = nullptr;
    QTimer *timer = nullptr; // null: the test loop ticks
    int written = 0; // records written on an open outgoing connection (or the one connection)

    void setTimerActive(bool on) override;
    void sendRecord(const Record &record) override;
    void closeNewestIncoming() override;
    void endSession() override;
    void sessionStarted() override { link->sessionStarted(); }
    void rememberPartner(const QString &name) override;
    QString myName() override { return ui->name; }
    void setChatEnabled(bool on) override;
};

class NetCopy
{
public:
    explicit NetCopy(const QString &name, bool realTimer = false);

    // The copy starts on base (second: as a second instance) and presses the two-copies
    // switch; true when it listens.
    bool startTwoOnComp(int base, bool second);
    // One tick, when the copy's timer is on (test-loop ticking).
    void tick();
    // One tick, marked as such for the warning checks.
    void runTick();

    NetHost host;
    NetUi ui;
    QTimer timer;
    Engine engine;
    Connection link;
    std::vector<Record> received;
};

// Two copies set up for one computer, the TwoCopies variant over real TCP: a is the first
// copy, b the second instance. Records in flight are counted from what one copy wrote on an
// open connection and what the other has received; deliver() lets the sockets carry them.
class NetPair : public TwoCopies
{
public:
    explicit NetPair(bool realTimer = false, quint32 seed = 1);

    NetCopy &a() { return *m_a; }
    NetCopy &b() { return *m_b; }

    // Picks the ports; then both copies start and press the two-copies switch. False when
    // no ports were free or a copy cannot listen.
    bool start();
    bool pickPorts();
    // One copy starts (second: as a second instance) and presses the two-copies switch.
    bool startCopy(NetCopy &c, bool second);

    // The initiator's program ends without a word: its sockets simply close.
    void dropA() { m_a.reset(); }
    // A new copy of the initiator's program starts on the same ports; the game counts start
    // again from the new session.
    bool restartA();
    // The partner's program ends without a word: its sockets simply close.
    void dropB() { m_b.reset(); }
    // A new copy of the partner's program starts on the same ports; the game counts start
    // again from the new session.
    bool restartB();

    // A's player connects to B with the given game; true once both sessions run.
    bool connect(const QString &game, int ms = 5000);

    qsizetype inFlight() const override;
    // Lets the sockets deliver everything that was sent.
    bool deliver() override { return deliver(5000); }
    bool deliver(int ms);

    // The random players play until both copies have completed `games` games (see
    // runLockstep).
    QString play(int games, long long maxActions = 0) { return runLockstep(games, maxActions); }

    int base = 0;

protected:
    const Engine &copy(Side side) const override
    {
        return side == Side::A ? m_a->engine : m_b->engine;
    }
    void tickCopy(Side side) override { (side == Side::A ? m_a : m_b)->tick(); }
    QString describeSetup() const override { return QStringLiteral("port %1, ").arg(base); }

private:
    bool restart(std::unique_ptr<NetCopy> &copy, NetCopy &other, const QString &name, bool second);

    bool m_realTimer;
    std::unique_ptr<NetCopy> m_a, m_b;
};

} // namespace tabla::testsupport
