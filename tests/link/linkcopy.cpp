// One copy of the game without windows, for tests that run two copies in network namespaces
// of their own: the engine and the link of a copy (NetCopy, ticking from its own timer), and,
// when asked, the router code with the real backend, as the box "Отвори порта в рутера" does.
//
//   tabla_linkcopy PORT [--original] [--router] [--call ADDRESS] [--play SEED] [--hold MS]
//                  [--dead-link MS]
//
// --original:  the copy speaks only the original protocol (it announces no feature).
// --router:    the router is asked to forward PORT; the call waits until it answered.
// --call:      the player connects to ADDRESS (on the same port).
// --play:      a random player (seeded) plays the session (it never resigns).
// --hold:      how long a dropped session is held (Connection::setHoldTime).
// --dead-link: how long a silent or unacknowledged connection lives (setDeadLinkTime).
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
#include "netcopies.h"

#include "link/router.h"
#include "protocol/extension.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstring>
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
    }
    if (port < Connection::LowestPort || port > Connection::HighestPort) {
        std::fprintf(stderr,
            "usage: %s PORT [--original] [--router] [--call ADDRESS] [--play SEED] [--hold MS] "
            "[--dead-link MS]\n",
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
    say(QStringLiteral("listening %1").arg(port));

    QString note;
    QObject::connect(&copy.link, &Connection::linkChanged, [&] {
        if (copy.link.view().reachNote != note) {
            note = copy.link.view().reachNote;
            if (!note.isEmpty())
                say(QStringLiteral("note ") + note);
        }
    });
    // The session is looked at a few times a second: it starts inside the engine.
    bool inSession = false;
    bool held = false;
    QString scoreLine;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const model::Score &score = copy.engine.score();
        const QString nowScore = QStringLiteral("score %1 %2 %3 %4")
                                     .arg(score.myWeeks)
                                     .arg(score.myWeekPoints)
                                     .arg(score.partnerWeeks)
                                     .arg(score.partnerWeekPoints);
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
    QTimer play;
    if (playSeed) {
        player.emplace(copy.engine, *playSeed);
        player->resignPerMille = 0;
        player->resignWhenLockedAfter = 1 << 30;
        QObject::connect(&play, &QTimer::timeout, [&] {
            if (!copy.engine.sessionActive() || copy.engine.sessionHeld() || !player->wantsToAct())
                return;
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
        copy.ui.game = GameNames[2];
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
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            router.reset(); // the mapping goes, as at the program's end
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
