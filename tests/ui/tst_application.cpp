// One copy of the program as it starts: on a first start (an empty settings store) the
// warning and the help come from the event loop, after every window exists, and no box
// holds the loop while the link runs.
#include "ui/application.h"
#include "ui/controlwindow.h"
#include "ui/helpwindow.h"
#include "ui/messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tabla;

namespace {

// A port of its own for every test run, so parallel runs do not meet.
int freePort()
{
    static int next = 45000 + int(QCoreApplication::applicationPid() % 3000) * 3;
    return next++;
}

QList<QMessageBox *> visibleBoxes(const QString &text)
{
    QList<QMessageBox *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->text() == text)
            found.append(box);
    }
    return found;
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void firstStartWarningNotFromConstructor();
};

void TestApplication::firstStartWarningNotFromConstructor()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ploven.conf"));
    Application::Options options;
    options.listenPort = freePort();
    options.settings = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };

    // Boxes asked for while the application is built are recorded, not shown: a modal one
    // there would run the program inside its own loop.
    QStringList boxesInConstructor;
    setMessageBoxHandler([&](QWidget *, const QString &text, QMessageBox::StandardButtons) {
        boxesInConstructor << text;
        return QMessageBox::Ok;
    });
    Application app(options);
    setMessageBoxHandler({});

    QVERIFY2(boxesInConstructor.isEmpty(), qPrintable(boxesInConstructor.join(u'|')));
    QVERIFY(app.engine().showHelpPending());
    QVERIFY(!app.helpWindow().isVisible());
    app.show();

    // The event loop shows the warning as a real box that does not hold the loop, and the
    // timer's tick opens the help while the box is still open.
    QTRY_COMPARE(visibleBoxes(ControlWindow::FirstStartText).size(), 1);
    QMessageBox *box = visibleBoxes(ControlWindow::FirstStartText).first();
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTRY_VERIFY(app.helpWindow().isVisible());
    QVERIFY(!app.engine().showHelpPending());
    QVERIFY(box->isVisible());

    box->close();
    QTRY_VERIFY(visibleBoxes(ControlWindow::FirstStartText).isEmpty());
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
