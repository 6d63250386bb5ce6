// Two complete copies of the program in one process, connected over 127.0.0.1 through
// their control windows: they chat and play whole games by clicking dice and checkers.
#include "apppair.h"
#include "enginechecks.h"
#include "netcopies.h"
#include "ui/chatwindow.h"
#include "ui/controlwindow.h"
#include "ui/gamewindow.h"
#include "ui/helpwindow.h"
#include "ui/messagebox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

using namespace tabla;
using tabla::testsupport::AppPair;
using tabla::testsupport::playOneStep;
using tabla::testsupport::swappedScore;

namespace {

// A base port whose two shifted ports are free right now, so that parallel tests (and the
// system's own choice of client ports) do not meet this run's copies.
int basePort()
{
    const int base = tabla::testsupport::freeBasePort();
    // freeBasePort() gives 0 when it finds nothing, and the fallback is then taken from the
    // process id without probing it. Bases lie in 30000 to 49995 in steps of five, so runs whose
    // ids differ modulo 4000 get bases at least five apart: id 12345 gives 345, then 1725, so
    // 31725.
    return base != 0 ? base : 30000 + int(QCoreApplication::applicationPid() % 4000) * 5;
}

} // namespace

class TestTwoWindows : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheGameWindowsAreShownAtStart()
    {
        AppPair copies(basePort());
        copies.show();
        QVERIFY(copies.first->gameWindow().isVisible());
        QVERIFY(!copies.first->helpWindow().isVisible());
        QVERIFY(!copies.first->controlWindow().isVisible());
        QVERIFY(!copies.first->chatWindow().isVisible());
        QCOMPARE(copies.first->controlWindow().portLabel->text(),
            QStringLiteral("Порт %1").arg(copies.first->connection().listenPort()));
    }

    void functionKeysOpenHelpAndChatOfTheirOwnCopy()
    {
        AppPair copies(basePort());
        copies.show();
        // The key goes to a child widget and not to the window, so the shortcut has to work from
        // where the focus may really be.
        QTest::keyClick(copies.first->gameWindow().autoAttachBox, Qt::Key_F1);
        QVERIFY(copies.first->helpWindow().isVisible());
        // Both copies live in one process, so a key handler that acted process-wide would open the
        // other copy's window as well.
        QVERIFY(!copies.second->helpWindow().isVisible());
        QTest::keyClick(copies.second->gameWindow().autoAttachBox, Qt::Key_F2);
        QVERIFY(copies.second->chatWindow().isVisible());
        QVERIFY(!copies.first->chatWindow().isVisible());
        // F1 again leaves the help window shown.
        QTest::keyClick(copies.first->gameWindow().autoAttachBox, Qt::Key_F1);
        QVERIFY(copies.first->helpWindow().isVisible());
        QTest::mouseClick(copies.first->gameWindow().connectButton, Qt::LeftButton);
        QVERIFY(copies.first->controlWindow().isVisible());
    }

    void connectChatAndPlayAWholeGame()
    {
        AppPair copies(basePort());
        copies.show();
        copies.fastTicks();
        Application &a = *copies.first;
        Application &b = *copies.second;

        QVERIFY2(
            copies.connectThroughControlWindows(), qPrintable(copies.boxes.join(QLatin1Char('|'))));
        QVERIFY(a.engine().link().initiator);
        QVERIFY(!b.engine().link().initiator);
        QVERIFY(!a.controlWindow().isVisible());
        QCOMPARE(
            a.gameWindow().readyLabel->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
        QTRY_COMPARE(a.gameWindow().gameNameLabel->text(), b.gameWindow().gameNameLabel->text());

        // A line each way.
        a.chatWindow().show();
        a.chatWindow().inputEdit->setText(QStringLiteral("Здравей, <b>Боби</b>"));
        QTest::keyClick(a.chatWindow().inputEdit, Qt::Key_Return);
        QTRY_VERIFY(b.chatWindow().isVisible());
        QTRY_VERIFY(b.chatWindow().chatView->toPlainText().contains(
            QStringLiteral("Здравей, <b>Боби</b>")));
        b.chatWindow().inputEdit->setText(QStringLiteral("Здрасти, Аня"));
        QTest::keyClick(b.chatWindow().inputEdit, Qt::Key_Return);
        QTRY_VERIFY(
            a.chatWindow().chatView->toPlainText().contains(QStringLiteral("Здрасти, Аня")));

        // Play until one side has won a game: both players click what their game asks for.
        auto gameDecided = [&] {
            return a.engine().score().myWeekPoints + a.engine().score().partnerWeekPoints > 0
                || a.engine().score().myWeeks + a.engine().score().partnerWeeks > 0;
        };
        const QString won = QStringLiteral("Аз победих!");
        const QString lost = QStringLiteral("Аз паднах!");
        QSet<QString> hintsA, hintsB;
        int clicks = 0;
        const bool decided = copies.tickUntil(
            [&] {
                hintsA.insert(a.engine().view().hintText);
                hintsB.insert(b.engine().view().hintText);
                if (gameDecided())
                    return true;
                clicks += playOneStep(a) ? 1 : 0;
                clicks += playOneStep(b) ? 1 : 0;
                return false;
            },
            240000);
        QVERIFY2(decided,
            qPrintable(QStringLiteral("no winner after %1 clicks; states %2/%3, boxes %4")
                           .arg(clicks)
                           .arg(int(a.engine().turnState()))
                           .arg(int(b.engine().turnState()))
                           .arg(copies.boxes.join(QLatin1Char('|')))));
        QVERIFY(clicks > 20);
        QVERIFY(copies.boxes.isEmpty());
        // Once the end of the game has gone by on both and every record has arrived, the two
        // windowed copies show one position, the turn with one side and the same score.
        const QString unsettled = copies.settle(60000);
        QVERIFY2(unsettled.isEmpty(), qPrintable(unsettled + u'\n' + copies.describe()));
        const QString apart = copies.checkQuiescent();
        QVERIFY2(apart.isEmpty(), qPrintable(apart + u'\n' + copies.describe()));

        // The score bars agree with the sides swapped.
        a.gameWindow().render();
        b.gameWindow().render();
        QTRY_COMPARE(
            b.gameWindow().result7Label->text(), swappedScore(a.gameWindow().result7Label->text()));
        QCOMPARE(
            b.gameWindow().resultLabel->text(), swappedScore(a.gameWindow().resultLabel->text()));
        QCOMPARE(b.gameWindow().marsLabel->text(), swappedScore(a.gameWindow().marsLabel->text()));
        QCOMPARE(
            b.gameWindow().mars7Label->text(), swappedScore(a.gameWindow().mars7Label->text()));
        QVERIFY(a.gameWindow().result7Label->text() != QStringLiteral("0:0")
            || a.gameWindow().resultLabel->text() != QStringLiteral("0:0"));

        // The winner's copy says so, the loser's too, in the hint of the end-of-game period.
        QVERIFY(copies.tickUntil(
            [&] {
                hintsA.insert(a.engine().view().hintText);
                hintsB.insert(b.engine().view().hintText);
                return (hintsA.contains(won) && hintsB.contains(lost))
                    || (hintsA.contains(lost) && hintsB.contains(won));
            },
            10000));
    }

    // One player gives the game up over real TCP: once both end-of-game periods are over and
    // the next game has begun, each game window keeps the result in view, each in its own
    // player's words, until its player acts.
    void resultStaysOnBothCopiesAfterAResignation()
    {
        AppPair copies(basePort());
        copies.show();
        copies.fastTicks();
        QVERIFY(copies.connectThroughControlWindows());
        Application &a = *copies.first;
        Application &b = *copies.second;
        // The button comes on once the opening throws are over: both players throw.
        QVERIFY(copies.tickUntil(
            [&] {
                if (a.engine().view().resignEnabled)
                    return true;
                playOneStep(a);
                playOneStep(b);
                return false;
            },
            30000));
        setMessageBoxHandler(
            [&](QWidget *, const QString &text, QMessageBox::StandardButtons buttons) {
                copies.boxes << text;
                return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
            });
        QTest::mouseClick(a.gameWindow().resignButton, Qt::LeftButton);
        QVERIFY(copies.tickUntil(
            [&] {
                return a.gameWindow().gameResultPanel->isVisible()
                    && b.gameWindow().gameResultPanel->isVisible();
            },
            20000));
        QCOMPARE(a.gameWindow().gameResultHeadline->text(), QStringLiteral("Аз паднах с марс!"));
        QCOMPARE(b.gameWindow().gameResultHeadline->text(), QStringLiteral("Аз победих с марс!"));
        const QStringList linesA = a.gameWindow().gameResultDetails->text().split(u'\n');
        const QStringList linesB = b.gameWindow().gameResultDetails->text().split(u'\n');
        QCOMPARE(linesA.size(), 3);
        QCOMPARE(linesB.size(), 3);
        QVERIFY2(linesA[0].endsWith(QStringLiteral(": 2 точки за партньора, аз се отказах.")),
            qPrintable(linesA[0]));
        QVERIFY2(linesB[0].endsWith(QStringLiteral(": 2 точки за мен, партньорът се отказа.")),
            qPrintable(linesB[0]));
        QCOMPARE(linesA.mid(1),
            QStringList({ QStringLiteral("Тази седмица: 0:2, марсове 0:1."),
                QStringLiteral("Седмици: 0:0, марсове 0:1.") }));
        QCOMPARE(linesB.mid(1),
            QStringList({ QStringLiteral("Тази седмица: 2:0, марсове 1:0."),
                QStringLiteral("Седмици: 0:0, марсове 1:0.") }));

        // The next game runs meanwhile: the winner throws, and the panels stay.
        QVERIFY(copies.tickUntil(
            [&] { return b.engine().view().hintText == QStringLiteral("Хвърляй"); }, 10000));
        QTest::qWait(300);
        QVERIFY(a.gameWindow().gameResultPanel->isVisible());
        QVERIFY(b.gameWindow().gameResultPanel->isVisible());
        // The winner's click on a die throws and puts its panel away; the loser's stays.
        QTest::mouseClick(b.gameWindow().dieLeft, Qt::LeftButton);
        QVERIFY(!b.gameWindow().gameResultPanel->isVisible());
        QVERIFY(copies.tickUntil([&] { return a.engine().animation().diceRolling; }, 10000));
        QVERIFY(a.gameWindow().gameResultPanel->isVisible());
        QVERIFY(a.engine().sessionActive() && b.engine().sessionActive());
    }

    void closingOneCopyEndsTheSessionOnTheOther()
    {
        AppPair copies(basePort());
        copies.show();
        copies.fastTicks();
        QVERIFY(copies.connectThroughControlWindows());
        QSignalSpy finished(copies.first.get(), &Application::finished);
        // Boxes are recorded and answered at once instead of waiting for a user. One that offers
        // Yes gets Yes, so a question put on closing does not stop the close.
        setMessageBoxHandler(
            [&](QWidget *, const QString &text, QMessageBox::StandardButtons buttons) {
                copies.boxes << text;
                return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
            });
        QVERIFY(copies.first->gameWindow().close());
        // Checked without waiting: the signal has to be emitted before close() returns.
        QCOMPARE(finished.size(), 1);
        // The program ends: its Application goes away with its sockets.
        copies.first.reset();
        // From here copies.first is null, so only the second copy may be touched.
        QTRY_VERIFY(!copies.second->engine().sessionActive());
        QTRY_COMPARE(
            copies.boxes.count(QStringLiteral("Връзката с партньра се прекъсна или се е отказал!")),
            1);
        QCOMPARE(copies.second->controlWindow().connectButton->text(), QStringLiteral("Включи се"));
    }
};

// The windows need a full QApplication, which this macro creates before it runs the slots.
QTEST_MAIN(TestTwoWindows)
#include "tst_twowindows.moc"
