// Tabla: tabla (Bulgarian backgammon) for two players over TCP.
#include "ui/application.h"

#include <QApplication>

int main(int argc, char *argv[])
{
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
    QObject::connect(&tabla, &tabla::Application::finished, &app, &QCoreApplication::quit);
    tabla.show();
    return app.exec();
}
