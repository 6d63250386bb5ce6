// The program's router code on its own, for tests that run it inside a network namespace of
// their own (where a router daemon answers): it listens on the port given, asks the router to
// forward it (Router with the real backend, on its worker thread) and prints every change:
//
//   state <Off|Asking|Open|NoRouter|Refused> <public address or -> <status line>
//   accepted <peer address>            a connection reached the port
//
// A line "off" on standard input unticks the box; the end of input ends the program, which
// removes the mapping as the program does at its end.
#include "link/router.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <unistd.h>

using namespace tabla;

namespace {

const char *stateName(Router::State state)
{
    switch (state) {
    case Router::State::Off:
        return "Off";
    case Router::State::Asking:
        return "Asking";
    case Router::State::Open:
        return "Open";
    case Router::State::NoRouter:
        return "NoRouter";
    case Router::State::Refused:
        return "Refused";
    }
    return "?";
}

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int port = argc > 1 ? std::atoi(argv[1]) : 0;
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }

    QTcpServer server;
    if (!server.listen(QHostAddress::AnyIPv4, quint16(port))) {
        std::fprintf(stderr, "cannot listen on %d\n", port);
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            say(QStringLiteral("accepted ") + socket->peerAddress().toString());
            socket->deleteLater();
        }
    });

    auto router = std::make_unique<Router>();
    QObject::connect(router.get(), &Router::changed, [&router] {
        const QString address = router->publicAddress();
        say(QStringLiteral("state %1 %2 %3")
                .arg(QLatin1String(stateName(router->state())),
                    address.isEmpty() ? QStringLiteral("-") : address, router->statusText()));
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            input.setEnabled(false);
            router.reset(); // removes the mapping, as at the program's end
            say(QStringLiteral("ended"));
            QCoreApplication::quit();
            return;
        }
        buffer[n] = '\0';
        if (QByteArray(buffer).contains("off"))
            router->setEnabled(false);
    });

    router->setPort(port);
    router->setEnabled(true);
    return app.exec();
}
