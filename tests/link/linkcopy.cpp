// One copy of the game without windows, for tests that run two copies in network namespaces
// of their own: the engine and the link of a copy (NetCopy, ticking from its own timer), and,
// when asked, the router code with the real backend, as the box "Отвори порта в рутера" does.
//
//   tabla_linkcopy PORT [--original] [--router] [--call ADDRESS]
//
// --original: the copy speaks only the original protocol (it announces no feature).
// --router:   the router is asked to forward PORT; the call waits until it answered.
// --call:     the player connects to ADDRESS (on the same port).
//
// It prints every change, one line each, and ends when its standard input ends:
//
//   listening PORT
//   router <status line>
//   note <what the control window says about who has to connect>
//   warning <text of a warning box>
//   session one|two          a session runs over one connection or over two
#include "netcopies.h"

#include "link/router.h"
#include "protocol/extension.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstring>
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
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--original") == 0)
            original = true;
        else if (std::strcmp(argv[i], "--router") == 0)
            useRouter = true;
        else if (std::strcmp(argv[i], "--call") == 0 && i + 1 < argc)
            call = QString::fromLocal8Bit(argv[++i]);
    }
    if (port < Connection::LowestPort || port > Connection::HighestPort) {
        std::fprintf(stderr, "usage: %s PORT [--original] [--router] [--call ADDRESS]\n", argv[0]);
        return 2;
    }

    NetCopy copy(call.isEmpty() ? QStringLiteral("Борис") : QStringLiteral("Ана"), true);
    if (!original)
        copy.engine.setOfferedFeatures(protocol::FeatureSet::all());
    copy.ui.whileWarning = [](const QString &text) { say(QStringLiteral("warning ") + text); };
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
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (copy.engine.sessionActive() == inSession)
            return;
        inSession = copy.engine.sessionActive();
        if (inSession)
            say(copy.link.oneConnection() ? QStringLiteral("session one")
                                          : QStringLiteral("session two"));
    });
    watch.start(20);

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
