// Tabla: tabla (Bulgarian backgammon) for two players over TCP.
#include "bot/selfplay.h"
#include "ui/application.h"
#include "ui/gamewindow.h"

#include <QApplication>
#include <QTextStream>
#include <chrono>
#include <cstdio>

namespace {

// For scripts/bench-startup.sh: with TABLA_PRINT_SHOWN in the environment, the moment the
// game window is first painted is printed on standard error as "shown <nanoseconds of the
// realtime clock>". Without it nothing is installed.
class FirstPaintReporter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::fprintf(stderr, "shown %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stderr);
            watched->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Games between computer players on the command line: no window, no application object.
    if (argc > 1 && qstrcmp(argv[1], "--selfplay") == 0) {
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        QTextStream out(stdout);
        return tabla::bot::runSelfPlay(args, out);
    }

    // Scaled screens: whole scale factors, so the board's pixels are doubled, not smeared.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication app(argc, argv);
    // The settings store: the current user's DalveshProducts/Ploven.
    QCoreApplication::setOrganizationName(QStringLiteral("DalveshProducts"));
    QCoreApplication::setApplicationName(QStringLiteral("Ploven"));
    // Ties the windows to the desktop entry, whose name "Табла" the task bar shows.
    QGuiApplication::setDesktopFileName(QStringLiteral("tabla"));

    tabla::Application::Options options;
    options.arguments = QCoreApplication::arguments();
    tabla::Application tabla(std::move(options));
    // Queued: the program ends once the game window's close has completed.
    QObject::connect(
        &tabla, &tabla::Application::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (qEnvironmentVariableIsSet("TABLA_PRINT_SHOWN"))
        tabla.gameWindow().installEventFilter(new FirstPaintReporter(&app));
    tabla.show();
    return app.exec();
}
