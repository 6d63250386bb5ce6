/*
 * Ends the event loop on a stop signal: the handler only writes to a socket, and a notifier at the
 * other end quits from ordinary code. The handlers go in last, when both ends exist.
 */
#include "botconsole.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tabla {

namespace {

// SIGINT and SIGTERM are turned into a byte on a socket pair, read by the event loop.
int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    // write() may be called in a signal handler; Qt's functions may not.
    const char byte = 1;
    const auto written = ::write(signalPipe[0], &byte, 1);
    (void)written;
}

} // namespace

void attachBotConsole() { }

void quitOnStopRequest(QCoreApplication &app)
{
    // Without the pair no handler is installed, and both signals keep their previous action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        const auto got = ::read(signalPipe[1], &byte, 1);
        (void)got;
        QCoreApplication::quit();
    });
    struct sigaction action
    { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace tabla
