// Tabla: tabla (Bulgarian backgammon) for two players over TCP.
#include "botserver.h"
#include "ui/application.h"
#include "ui/gamewindow.h"
#include "ui/programicon.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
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
    // The computer partner on the network runs without windows.
    if (int exitCode = 0; tabla::runBotIfAsked(argc, argv, &exitCode))
        return exitCode;
    // Scaled screens: whole scale factors, so the board's pixels are doubled, not smeared.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication app(argc, argv);
    // The program's one name, in Latin letters where a system needs them (the window class the
    // task bar groups by). The settings store does not follow it: it keeps its own names
    // (ControlWindow::openDefaultStore), so a player's address book survives the renaming.
    QCoreApplication::setOrganizationName(QStringLiteral("DalveshProducts"));
    QCoreApplication::setApplicationName(QStringLiteral("Tabla"));
    // Ties the windows to the desktop entry, whose name "Табла" the task bar shows.
    QGuiApplication::setDesktopFileName(QStringLiteral("tabla"));
    QGuiApplication::setWindowIcon(tabla::programIcon());
    // Qt's own texts (the context menus of the edit fields, the standard buttons) in
    // Bulgarian, when the system has Qt's translations; the message boxes name their
    // buttons themselves, so they are Bulgarian either way.
    QTranslator qtTranslation;
    if (qtTranslation.load(QLocale(QLocale::Bulgarian, QLocale::Bulgaria), QStringLiteral("qtbase"),
            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslation);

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
