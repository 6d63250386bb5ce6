// Qt's own Bulgarian texts: read only when something shows them, so a start that shows only
// the game window never reads the translation. Its own program: the translation is installed
// once per process, and nothing else may have read it before.
#include "netcopies.h"
#include "ui/application.h"
#include "ui/controlwindow.h"
#include "ui/gamewindow.h"
#include "ui/linktexts.h"
#include "ui/messagebox.h"
#include "ui/qttranslation.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace tabla;

class TestQtTranslation : public QObject
{
    Q_OBJECT
private slots:
    void readWhenQtTextsAreShown();
};

namespace {

Application::Options copyOptions(const QString &path, int port)
{
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(QStringLiteral("NamesCount"), 0);
    }
    Application::Options options;
    options.listenPort = port;
    options.settings = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    return options;
}

} // namespace

void TestQtTranslation::readWhenQtTextsAreShown()
{
    const bool systemHasIt = QFile::exists(
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_bg.qm"));
    // A text of Qt's own: the undo entry of an edit field's context menu.
    const auto undo = [] { return QCoreApplication::translate("QLineEdit", "&Undo"); };
    QStringList shown;
    const MessageBoxHandler previous = setMessageBoxHandler(
        [&shown](QWidget *, const QString &text, QMessageBox::StandardButtons) {
            shown << text;
            return QMessageBox::Ok;
        });
    const auto restore = qScopeGuard([&] { setMessageBoxHandler(previous); });
    QTemporaryDir dir;

    // The program's own start: the game window, painted, and the rest of the start after it.
    Application::Options options
        = copyOptions(dir.filePath(QStringLiteral("first.conf")), testsupport::freePort());
    options.startAfterFirstPaint = true;
    Application app(std::move(options));
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.gameWindow()));
    QTRY_VERIFY(app.startCompleted());
    QVERIFY(app.connection().isListening());
    QVERIFY(!qtTranslationInstalled());
    QCOMPARE(undo(), QStringLiteral("&Undo"));

    // A port that cannot be listened on is reported with the socket layer's own text, in the
    // language of Qt's texts (the translation is read for it), inside the program's words
    // that name the port and say what to do.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    Application blocked(
        copyOptions(dir.filePath(QStringLiteral("blocked.conf")), holder.serverPort()));
    QVERIFY(!blocked.connection().isListening());
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(qtTranslationInstalled(), systemHasIt);
    const QString reason = blocked.connection().serverSocket()->errorString();
    QCOMPARE(shown.first(), LinkTexts::PortUnusableText.arg(holder.serverPort()).arg(reason));
    QCOMPARE(reason,
        QCoreApplication::translate("QNativeSocketEngine", "The bound address is already in use"));
    if (!systemHasIt)
        QSKIP("Qt's Bulgarian translation (qt6-translations-l10n) is not installed");
    QVERIFY(reason != QStringLiteral("The bound address is already in use"));

    // The windows with Qt's texts have them in Bulgarian; the translation is read once.
    app.controlWindow();
    QVERIFY(undo() != QStringLiteral("&Undo"));
    useQtTranslation();
    QVERIFY(qtTranslationInstalled());
}

QTEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
