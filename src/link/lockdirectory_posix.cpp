// Where the single-instance lock lives on Linux and the other POSIX systems.
#include "listener.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace tabla {

namespace {

// A directory that only this user can write to and that belongs to this user.
bool IsPrivateDirectory(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir() || info.ownerId() != ::getuid())
        return false;
    const QFile::Permissions shared = QFile::WriteGroup | QFile::WriteOther;
    return !(info.permissions() & shared);
}

} // namespace

QString Listener::instanceLockDirectory()
{
    // The runtime directory is the user's own, made for exactly this kind of file, and
    // emptied when the user's last session ends.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (IsPrivateDirectory(runtime))
        return runtime;
    // Without one (or with one that is not private), a folder in the user's own cache.
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::home().filePath(QStringLiteral(".cache"));
    const QString dir = QDir(cache).filePath(QStringLiteral("tabla"));
    QDir().mkpath(dir);
    return dir;
}

} // namespace tabla
