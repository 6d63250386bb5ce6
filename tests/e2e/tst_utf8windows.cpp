// Two complete copies of the program, connected over 127.0.0.1 through their control windows,
// both speaking chat and names in UTF-8: a line typed in one chat window shows every letter in
// the other's, and each game window shows the partner's name as its player typed it.
#include "apppair.h"
#include "netcopies.h"
#include "ui/chatwindow.h"
#include "ui/gamewindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

using namespace tabla;
using tabla::testsupport::AppPair;

namespace {

int basePort()
{
    const int base = tabla::testsupport::freeBasePort();
    return base != 0 ? base : 30000 + int(QCoreApplication::applicationPid() % 4000) * 5;
}

} // namespace

class TestUtf8Windows : public QObject
{
    Q_OBJECT

private slots:
    void chatAndNamesKeepEveryLetter()
    {
        const QString nameA = QStringLiteral("Ѝва 😀");
        const QString nameB = QStringLiteral("Zoë");
        AppPair copies(basePort(), nameA, nameB);
        copies.show();
        copies.fastTicks();
        Application &a = *copies.first;
        Application &b = *copies.second;
        QVERIFY2(
            copies.connectThroughControlWindows(), qPrintable(copies.boxes.join(QLatin1Char('|'))));

        // The names: in the title and the name label of the partner's game window.
        QTRY_COMPARE(b.gameWindow().partnerLabel->text(), QStringLiteral("Играя с ") + nameA);
        QTRY_COMPARE(a.gameWindow().partnerLabel->text(), QStringLiteral("Играя с ") + nameB);
        QVERIFY2(b.gameWindow().windowTitle().contains(QStringLiteral(" Играя с ") + nameA),
            qPrintable(b.gameWindow().windowTitle()));

        const QString line = QStringLiteral("Дай ѝ зара. Ѝ 😀");
        a.chatWindow().show();
        a.chatWindow().inputEdit->setText(line);
        QTest::keyClick(a.chatWindow().inputEdit, Qt::Key_Return);
        QTRY_VERIFY(b.chatWindow().isVisible());
        QTRY_COMPARE(b.chatWindow().chatView->toPlainText(),
            QStringLiteral(" \n") + nameA + QStringLiteral(" каза:\n") + line);
        // The sender's history shows the line as the partner reads it: whole, and no notice.
        QCOMPARE(a.chatWindow().chatView->toPlainText(), QStringLiteral(" \nАз казах:\n") + line);

        b.chatWindow().inputEdit->setText(QStringLiteral("Добре, ѝ"));
        QTest::keyClick(b.chatWindow().inputEdit, Qt::Key_Return);
        QTRY_VERIFY(a.chatWindow().chatView->toPlainText().endsWith(
            nameB + QStringLiteral(" каза:\nДобре, ѝ")));
        QVERIFY(copies.boxes.isEmpty());
    }
};

QTEST_MAIN(TestUtf8Windows)
#include "tst_utf8windows.moc"
