// Where the single-instance lock lives on Windows: a folder in the user's own local
// application data (%LOCALAPPDATA%\Tabla), which no other user can write to and which does
// not roam to another computer with the profile. QLockFile finds the lock of a copy that
// died stale there by its process, as on Linux. The LOCALAPPDATA variable names it first, as
// XDG_RUNTIME_DIR does on Linux (a program started with another one has its own lock).
#include "listener.h"

#include <QDir>
#include <QStandardPaths>

namespace tabla {

QString Listener::instanceLockDirectory()
{
    QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (local.isEmpty() || !QDir(local).exists())
        local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (local.isEmpty())
        local = QDir::home().filePath(QStringLiteral("AppData/Local"));
    const QString dir = QDir(local).filePath(QStringLiteral("Tabla"));
    QDir().mkpath(dir);
    return dir;
}

} // namespace tabla
