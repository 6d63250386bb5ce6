/*
 * Finds the program to start, taking an empty environment variable as unset and then looking
 * relative to the test executable, not the working directory.
 */
#include "program.h"

#include <QCoreApplication>
#include <QDir>

namespace tabla::testsupport {

QString programPath()
{
    const QString given = qEnvironmentVariable("TABLA_PROGRAM");
    if (!given.isEmpty())
        return given;
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../src/tabla"));
}

} // namespace tabla::testsupport
