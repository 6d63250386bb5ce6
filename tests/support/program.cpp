/*
 * Works out the path of the executable to start, without checking that a file exists there.
 */
#include "program.h"

#include <QCoreApplication>
#include <QDir>

namespace tabla::testsupport {

QString programPath()
{
    // A variable set to empty text counts as unset.
    const QString given = qEnvironmentVariable("TABLA_PROGRAM");
    if (!given.isEmpty())
        return given;
    return QDir(QCoreApplication::applicationDirPath())
#ifdef Q_OS_WIN
        .absoluteFilePath(QStringLiteral("../src/tabla.exe"));
#else
        .absoluteFilePath(QStringLiteral("../src/tabla"));
#endif
}

} // namespace tabla::testsupport
