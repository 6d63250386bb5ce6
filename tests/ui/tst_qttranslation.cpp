// Qt's own Bulgarian texts: read only by the windows that show them, so a start that shows only
// the game window never reads the translation. Its own program: the translation is installed
// once per process, and no other test may have built a window before.
#include "netcopies.h"
#include "ui/application.h"
#include "ui/controlwindow.h"
#include "ui/gamewindow.h"
#include "ui/qttranslation.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tabla;

class TestQtTranslation : public QObject
{
    Q_OBJECT
private slots:
    void readByTheFirstWindowThatShowsQtTexts();
};

void TestQtTranslation::readByTheFirstWindowThatShowsQtTexts()
{
    // A text of Qt's own: the undo entry of an edit field's context menu.
    const auto undo = [] { return QCoreApplication::translate("QLineEdit", "&Undo"); };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ploven.conf"));
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(QStringLiteral("NamesCount"), 0);
    }
    Application::Options options;
    options.listenPort = testsupport::freePort();
    options.settings = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    options.startAfterFirstPaint = true;
    Application app(std::move(options));
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.gameWindow()));
    QTRY_VERIFY(app.startCompleted());
    // The game window, painted and its start completed, has read nothing.
    QVERIFY(!qtTranslationInstalled());
    QCOMPARE(undo(), QStringLiteral("&Undo"));

    const bool systemHasIt = QFile::exists(
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_bg.qm"));
    app.controlWindow();
    QCOMPARE(qtTranslationInstalled(), systemHasIt);
    if (!systemHasIt)
        QSKIP("Qt's Bulgarian translation (qt6-translations-l10n) is not installed");
    QVERIFY(undo() != QStringLiteral("&Undo"));
    // Once is enough: a second window reads nothing more.
    useQtTranslation();
    QVERIFY(qtTranslationInstalled());
}

QTEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
