// One copy of the game without windows, for tests that run two copies in network namespaces
// of their own: the engine and the link of a copy (NetCopy, ticking from its own timer), and,
// when asked, the router code with the real backend, as the box "Отвори порта в рутера" does.
//
//   tabla_linkcopy PORT [--original] [--router] [--call ADDRESS] [--play SEED] [--hold MS]
//                  [--dead-link MS] [--game N] [--stop-at MOMENT] [--delay MS]
//
// --original:  the copy speaks only the original protocol (it announces no feature).
// --router:    the router is asked to forward PORT; the call waits until it answered.
// --call:      the player connects to ADDRESS (on the same port).
// --play:      a random player (seeded) plays the session (it never resigns).
// --hold:      how long a dropped session is held (Connection::setHoldTime).
// --dead-link: how long a silent or unacknowledged connection lives (setDeadLinkTime).
// --game:      the caller's choice of game, an index into GameNames (2, plain tabla, by default).
// --stop-at:   the player stops once, just before it acts at this moment of the game, prints
//              "moment MOMENT" and waits for a line "go" on standard input (a test cuts the
//              link meanwhile, so that what the player does next goes into the cut):
//                throw   its turn to throw (after its twentieth action)
//                move    a die attached, about to move (after its twentieth action)
//                double  a die attached in the middle of a double's four moves, or finishing
//                        the partner's double (a doubles chain in Gulbara and Chelebi)
//                end     a die attached that bears off its last checker: the move ends the game
// --delay:     a slow link: everything that reaches this copy, and every close, comes MS later.
//              The copy listens on PORT - 5000 and connects to PORT + 5000 (the switch for two
//              copies on one computer), and a delaying proxy listens on PORT + 5000 of every
//              IPv4 address, passing each connection on to the copy over ::1, both ways delayed.
//              The copy sees its partner at ::1; a connection it makes back there goes on,
//              undelayed, to the partner's address (whose own proxy delays it, if the partner
//              was started with --delay as well). So with both copies started with --delay,
//              each direction of a session over two connections is delayed once by MS, and a
//              session over the initiator's one connection is delayed both ways by the called
//              copy's proxy. Not with --router (the router would forward PORT).
//
// It prints every change, one line each, and ends when its standard input ends:
//
//   listening PORT
//   router <status line>
//   note <what the control window says about who has to connect>
//   warning <text of a warning box>
//   session one|two          a session runs over one connection or over two
//   held / resumed / ended   the session waits for the partner, runs again, is over
//   score W P w p            this player's weeks and week points, then the partner's
//   acted N                  the random player has acted N times (every 20 actions)
//   chained N                the player has played N doubles: its own, or the rest of the
//                            partner's (a chain of doubles, in Gulbara and Chelebi)
//   moment MOMENT            the player stopped at the moment --stop-at named
//   proxied N                the delaying proxy (--delay) has carried N connections
#include "delayproxy.h"
#include "link/router.h"
#include "netcopies.h"
#include "protocol/extension.h"
#include "ui/linktexts.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int port = argc > 1 ? std::atoi(argv[1]) : 0;
    bool original = false;
    bool useRouter = false;
    QString call;
    std::optional<quint32> playSeed;
    int holdMs = 0;
    int deadLinkMs = 0;
    int game = 2;
    QString stopAt;
    int delayMs = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--original") == 0)
            original = true;
        else if (std::strcmp(argv[i], "--router") == 0)
            useRouter = true;
        else if (std::strcmp(argv[i], "--call") == 0 && i + 1 < argc)
            call = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--play") == 0 && i + 1 < argc)
            playSeed = quint32(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc)
            holdMs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--dead-link") == 0 && i + 1 < argc)
            deadLinkMs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc)
            game = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--stop-at") == 0 && i + 1 < argc)
            stopAt = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc)
            delayMs = std::atoi(argv[++i]);
    }
    const QStringList moments { QStringLiteral("throw"), QStringLiteral("move"),
        QStringLiteral("double"), QStringLiteral("end") };
    const bool badOption = game < 0 || game >= int(GameNames.size())
        || (!stopAt.isEmpty() && !moments.contains(stopAt)) || delayMs < 0
        || (delayMs > 0
            && (useRouter || port - Connection::TwoOnCompShift < Connection::LowestPort
                || port + Connection::TwoOnCompShift > Connection::HighestPort));
    if (port < Connection::LowestPort || port > Connection::HighestPort || badOption) {
        std::fprintf(stderr,
            "usage: %s PORT [--original] [--router] [--call ADDRESS] [--play SEED] [--hold MS] "
            "[--dead-link MS] [--game N] [--stop-at throw|move|double|end] [--delay MS]\n",
            argv[0]);
        return 2;
    }

    NetCopy copy(call.isEmpty() ? QStringLiteral("Борис") : QStringLiteral("Ана"), true);
    if (!original)
        copy.engine.setOfferedFeatures(protocol::FeatureSet::all());
    copy.ui.whileWarning = [](const QString &text) { say(QStringLiteral("warning ") + text); };
    if (holdMs > 0)
        copy.link.setHoldTime(holdMs);
    if (deadLinkMs > 0)
        copy.link.setDeadLinkTime(deadLinkMs);
    copy.link.start(port, false);
    copy.link.startListening();
    if (!copy.link.isListening()) {
        std::fprintf(stderr, "cannot listen on %d\n", port);
        return 1;
    }
    std::unique_ptr<DelayProxy> proxy;
    if (delayMs > 0) {
        const int outside = port + Connection::TwoOnCompShift;
        proxy = std::make_unique<DelayProxy>(
            delayMs, QHostAddress::LocalHostIPv6, port - Connection::TwoOnCompShift);
        if (!copy.link.setTwoOnComp(true) || !copy.link.isListening()
            || !proxy->listen(QHostAddress::AnyIPv4, outside)
            || !proxy->listenForConnectBack(QHostAddress::LocalHostIPv6, outside)) {
            std::fprintf(stderr, "cannot listen on %d and %d behind a delay (no ::1?)\n",
                port - Connection::TwoOnCompShift, outside);
            return 1;
        }
    }
    say(QStringLiteral("listening %1").arg(port));

    QString note;
    QObject::connect(&copy.link, &Connection::linkChanged, [&] {
        if (shownLink(copy.link.view()).reachNote != note) {
            note = shownLink(copy.link.view()).reachNote;
            if (!note.isEmpty())
                say(QStringLiteral("note ") + note);
        }
    });
    // The session is looked at a few times a second: it starts inside the engine.
    bool inSession = false;
    bool held = false;
    QString scoreLine;
    int proxied = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const model::Score &score = copy.engine.score();
        const QString nowScore = QStringLiteral("score %1 %2 %3 %4")
                                     .arg(score.myWeeks)
                                     .arg(score.myWeekPoints)
                                     .arg(score.partnerWeeks)
                                     .arg(score.partnerWeekPoints);
        if (proxy && proxy->connectionsCarried() != proxied) {
            proxied = proxy->connectionsCarried();
            say(QStringLiteral("proxied %1").arg(proxied));
        }
        if (inSession && nowScore != scoreLine) {
            scoreLine = nowScore;
            say(scoreLine);
        }
        // Held from the drop until the game runs again; a hold that runs out is no resume.
        if (inSession && !held && copy.link.holding()) {
            held = true;
            say(QStringLiteral("held"));
        } else if (held && !copy.link.holding() && !copy.engine.sessionHeld()
            && copy.engine.sessionActive()) {
            held = false;
            say(QStringLiteral("resumed"));
        } else if (held && !copy.engine.sessionActive()) {
            held = false;
        }
        if (copy.engine.sessionActive() == inSession)
            return;
        inSession = copy.engine.sessionActive();
        if (inSession)
            say(copy.link.oneConnection() ? QStringLiteral("session one")
                                          : QStringLiteral("session two"));
        else
            say(QStringLiteral("ended"));
    });
    watch.start(20);

    // The random player acts a few times a second while the session runs and is not held.
    std::optional<RandomPlayer> player;
    int acted = 0;
    // Stopped at the moment --stop-at names, until "go"; it stops there only once.
    bool stopped = false;
    bool inChain = false;
    int chains = 0;
    const auto atMoment = [&] {
        const Engine &e = copy.engine;
        const DiceState &dice = e.dice();
        if (stopAt == QLatin1String("throw"))
            return acted >= 20 && e.phase() == TurnPhase::Throw;
        if (stopAt == QLatin1String("move"))
            return acted >= 20 && e.phase() == TurnPhase::Play && dice.dieAttached;
        if (stopAt == QLatin1String("double"))
            return dice.dieAttached
                && ((e.phase() == TurnPhase::Play && dice.isDouble && dice.movesPlayed >= 2)
                    || e.phase() == TurnPhase::FinishDouble);
        if (stopAt == QLatin1String("end")) {
            if (e.phase() != TurnPhase::Play || !dice.dieAttached
                || e.checkerCount(model::MyTray) != 14)
                return false;
            for (int id = 1; id <= 15; ++id) {
                const int row = e.rowOfChecker(id);
                if (row != model::MyTray)
                    return e.canBearOff(row, dice.selectedValue);
            }
        }
        return false;
    };
    QTimer play;
    if (playSeed) {
        player.emplace(copy.engine, *playSeed);
        player->resignPerMille = 0;
        player->resignWhenLockedAfter = 1 << 30;
        QObject::connect(&play, &QTimer::timeout, [&] {
            if (!copy.engine.sessionActive() || copy.engine.sessionHeld())
                return;
            // Each double the player plays, once.
            const bool chain
                = (copy.engine.phase() == TurnPhase::Play && copy.engine.dice().isDouble)
                || copy.engine.phase() == TurnPhase::FinishDouble;
            if (chain && !inChain)
                say(QStringLiteral("chained %1").arg(++chains));
            inChain = chain;
            if (!player->wantsToAct())
                return;
            if (stopped)
                return;
            if (!stopAt.isEmpty() && atMoment()) {
                stopped = true;
                say(QStringLiteral("moment ") + stopAt);
                stopAt.clear();
                return;
            }
            if (player->act() != RandomPlayer::None && ++acted % 20 == 0)
                say(QStringLiteral("acted %1").arg(acted));
            if (!player->error().isEmpty())
                say(QStringLiteral("error ") + player->error());
        });
        play.start(15);
    }

    const auto connectToPartner = [&] {
        if (call.isEmpty())
            return;
        copy.ui.ip = call;
        copy.ui.game = GameNames[size_t(game)];
        copy.link.toggleConnection();
        call.clear();
    };
    std::unique_ptr<Router> router;
    if (useRouter) {
        router = std::make_unique<Router>(makeSystemRouterBackend);
        QObject::connect(router.get(), &Router::changed, [&] {
            say(QStringLiteral("router ") + router->statusText());
            if (router->state() != Router::State::Asking && router->state() != Router::State::Off)
                connectToPartner();
        });
        router->setPort(port);
        router->setEnabled(true);
    } else {
        QTimer::singleShot(0, connectToPartner);
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray typed;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            router.reset(); // the mapping goes, as at the program's end
            QCoreApplication::quit();
            return;
        }
        typed.append(buffer, got);
        for (qsizetype end = typed.indexOf('\n'); end >= 0; end = typed.indexOf('\n')) {
            if (typed.left(end).trimmed() == "go")
                stopped = false;
            typed.remove(0, end + 1);
        }
    });
    return app.exec();
}
