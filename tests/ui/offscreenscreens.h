// Window tests on screens of given sizes. Qt's offscreen platform reads its screens from a
// JSON file named in QT_QPA_PLATFORM ("offscreen:configfile=<file>"): a list of screens, each
// with its place and size in logical pixels, its dots per inch and its pixel ratio. Without
// one it has a single 800 x 600 screen.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryFile>
#include <QtGlobal>

namespace tabla::testsupport {

// To be called before the application object is made (from a global's initializer): the
// offscreen platform then has these screens. Any other platform is left as it is.
inline bool useOffscreenScreens(const QByteArray &screensJson)
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return false;
#ifdef Q_OS_WIN
    // The platform's options are split at colons, so the file's name must have no drive
    // letter there: the file goes into the working folder, named relative to it.
    static QTemporaryFile file(QStringLiteral("tabla-screens-XXXXXX.json"));
#else
    static QTemporaryFile file; // kept until the end of the run
#endif
    if (!file.open())
        return false;
    file.write(R"({ "synchronousWindowSystemEvents": false, "windowFrameMargins": true, )"
               R"("screens": )"
        + screensJson + "}");
    file.flush();
#ifdef Q_OS_WIN
    const QString name = QDir::current().relativeFilePath(file.fileName());
#else
    const QString name = file.fileName();
#endif
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + name.toLocal8Bit());
    return true;
}

// One screen of the list: logical place and size, pixel ratio.
inline QByteArray offscreenScreen(
    const char *name, int x, int y, int width, int height, double ratio)
{
    return QByteArrayLiteral("{ \"name\": \"") + name + "\", \"x\": " + QByteArray::number(x)
        + ", \"y\": " + QByteArray::number(y) + ", \"width\": " + QByteArray::number(width)
        + ", \"height\": " + QByteArray::number(height)
        + ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": " + QByteArray::number(ratio)
        + " }";
}

} // namespace tabla::testsupport
