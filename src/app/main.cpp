// Tabla: tabla (Bulgarian backgammon) for two players over TCP.
#include "botserver.h"
#include "stallreport.h"
#include "ui/application.h"
#include "ui/formfont.h"
#include "ui/gamewindow.h"
#include "ui/programicon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// For scripts/bench-startup.sh: with TABLA_PRINT_SHOWN in the environment, the moment the
// game window is first painted is printed on standard error as "shown <nanoseconds of the
// realtime clock> <nanoseconds of CPU time this process has used>"; with TABLA_EXIT_ON_SHOWN
// as well, the process ends right there, so a profiler counts the start and nothing after it.
// Without them nothing is installed.
class FirstPaintReporter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            timespec now {};
            timespec cpu {};
            clock_gettime(CLOCK_REALTIME, &now);
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
            std::fprintf(stderr, "shown %lld %lld\n",
                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
            std::fflush(stderr);
            if (qEnvironmentVariableIsSet("TABLA_EXIT_ON_SHOWN"))
                std::_Exit(0);
            watched->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // The computer partner on the network runs without windows.
    if (int exitCode = 0; tabla::runBotIfAsked(argc, argv, &exitCode))
        return exitCode;

    // The font configuration is read on a thread of its own while the application connects to
    // the display and the engine is set up (formFont waits for it).
    tabla::prepareFonts();

    // Scaled screens: whole scale factors, so the board's pixels are doubled, not smeared.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    tabla::TimedApplication app(argc, argv);
    // The program's one name, in Latin letters where a system needs them (the window class the
    // task bar groups by). The settings store does not follow it: it keeps its own names
    // (ControlWindow::openDefaultStore), so a player's address book survives the renaming.
    QCoreApplication::setOrganizationName(QStringLiteral("DalveshProducts"));
    QCoreApplication::setApplicationName(QStringLiteral("Tabla"));
    // Ties the windows to the desktop entry, whose name "Табла" the task bar shows.
    QGuiApplication::setDesktopFileName(QStringLiteral("tabla"));
    QGuiApplication::setWindowIcon(tabla::programIcon());
    // Qt's own texts in Bulgarian (qttranslation.h) are read by the first window that shows
    // them; the game window shows none.

    tabla::Application::Options options;
    options.arguments = QCoreApplication::arguments();
    // The board first; the control window, the listening socket and the router right after.
    options.startAfterFirstPaint = true;
    tabla::Application tabla(std::move(options));
    // Queued: the program ends once the game window's close has completed.
    QObject::connect(
        &tabla, &tabla::Application::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (qEnvironmentVariableIsSet("TABLA_PRINT_SHOWN"))
        tabla.gameWindow().installEventFilter(new FirstPaintReporter(&app));
    // For scripts/bench-soak.sh: the event loop's stalls and their handlers on standard error.
    if (qEnvironmentVariableIsSet("TABLA_REPORT_STALLS"))
        app.setStallReporter(new tabla::StallReporter(&app));
    tabla.show();
    return app.exec();
}
