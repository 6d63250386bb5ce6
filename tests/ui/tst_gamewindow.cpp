// The game window: its layout, the pointer shapes and the carried die, F1/F2, the close
// question, and that it shows what the engine's presentation state says.
#include "engine/engine.h"
#include "pointer.h"
#include "ui/gamewindow.h"
#include "ui/messagebox.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tabla;
using tabla::test::clickAt;
using tabla::test::movePointer;

namespace {

// Forwards what the engine asks to the window under test, as the program's host does.
class FormHost : public EngineHost
{
public:
    GameWindow *form = nullptr;
    int beeps = 0;
    void setTimerActive(bool on) override
    {
        if (form)
            form->setTimerActive(on);
    }
    // As the application does: several changes render once, when control returns to the loop.
    void presentationChanged() override
    {
        if (!form || renderPending)
            return;
        renderPending = true;
        QMetaObject::invokeMethod(
            form,
            [this] {
                renderPending = false;
                form->render();
            },
            Qt::QueuedConnection);
    }
    bool renderPending = false;
    void beep() override { ++beeps; }
};

// Counts the key presses a widget itself receives.
class KeySpy : public QObject
{
public:
    QList<int> keys;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent *>(event)->key();
        return false;
    }
};

} // namespace

class TestGameWindow : public QObject
{
    Q_OBJECT

    FormHost host;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<GameWindow> form;

    // A session in ordinary tabla from the starting position; the local player has thrown
    // 5 and 3 and carries the 5. With a 5 the checkers of rows 13 (ids 11..15) and 8 (8..10)
    // can move; those of row 24 (1, 2: row 19 is the partner's) and row 6 (3..7: row 1 holds
    // two of the partner's) cannot.
    void carryFive()
    {
        engine->gameMode = GameMode::Tabla;
        engine->startSession();
        engine->firstThrowPhase = false;
        engine->turnState = TurnState::Play;
        engine->leftValue = 5;
        engine->rightValue = 3;
        engine->leftPlayable = true;
        engine->rightPlayable = true;
        engine->selectDie(SelectMode::Left);
        form->render();
    }

private slots:
    void init()
    {
        engine = std::make_unique<Engine>(&host);
        form = std::make_unique<GameWindow>(*engine);
        host.form = form.get();
        engine->drawBoard();
        form->render();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup()
    {
        SetMessageBoxHandler({});
        host.form = nullptr;
        form.reset();
        engine.reset();
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry"); // width -1: sized by its text

        auto row = [](const char *name, const char *parent, QRect geometry) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent)
                                << geometry;
        };
        row("Panel1", "GameForm", QRect(0, 0, 491, 21));
        row("Label1", "Panel1", QRect(4, 2, -1, -1));
        row("ResultLabel", "Panel1", QRect(54, 1, 21, 16));
        row("Label4", "Panel1", QRect(92, 2, -1, -1));
        row("MarsLabel", "Panel1", QRect(142, 1, 21, 16));
        row("Bevel1", "Panel1", QRect(183, 0, 2, 20));
        row("Label2", "Panel1", QRect(188, 2, -1, -1));
        row("Result7Label", "Panel1", QRect(266, 1, 21, 16));
        row("Label3", "Panel1", QRect(299, 2, -1, -1));
        row("Mars7Label", "Panel1", QRect(349, 1, 21, 16));
        row("Bevel2", "Panel1", QRect(380, 0, 2, 20));
        row("StartBtn", "Panel1", QRect(388, 1, 63, 19));
        row("ReadyLabel", "Panel1", QRect(462, 2, 15, 17));
        row("Panel2", "GameForm", QRect(0, 21, 491, 477));
        row("Panel4", "Panel2", QRect(0, 0, 491, 452));
        row("TableImage", "Panel4", QRect(3, 1, 489, 449));
        row("Panel3", "Panel2", QRect(0, 452, 491, 25));
        row("GameNameLabel", "Panel3", QRect(8, 5, 85, 19));
        row("Bevel3", "Panel3", QRect(100, 1, 2, 23));
        row("Label5", "Panel3", QRect(106, 7, -1, -1));
        row("AutoAttach", "Panel3", QRect(148, 6, 13, 13));
        row("Bevel4", "Panel3", QRect(167, 0, 2, 23));
        row("HintLabel", "Panel3", QRect(176, 5, 173, 19));
        row("Bevel6", "Panel3", QRect(358, 1, 2, 23));
        row("ThrowTableButton", "Panel3", QRect(365, 2, 120, 20));
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QWidget *widget
            = form->objectName() == name ? form.get() : form->findChild<QWidget *>(name);
        QVERIFY2(widget, qPrintable(name));
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->pos(), geometry.topLeft());
        if (geometry.width() >= 0)
            QCOMPARE(widget->size(), geometry.size());
    }

    void windowHasFixedClientSizeAndDesignTexts()
    {
        QCOMPARE(form->size(), QSize(491, 498));
        QCOMPARE(form->minimumSize(), QSize(491, 498));
        QCOMPARE(form->maximumSize(), QSize(491, 498));
        QCOMPARE(form->windowTitle(), QStringLiteral("Коврин F1 - Помощ, F2 - Чат"));
        QCOMPARE(form->hintLabel->text(), QStringLiteral("Команда"));
        QCOMPARE(form->gameNameLabel->text(), QStringLiteral("Вид игра"));
        QCOMPARE(form->startBtn->text(), QStringLiteral("Връзка"));
        QCOMPARE(form->startBtn->focusPolicy(), Qt::NoFocus);
        QCOMPARE(form->ThrowTableButton->text(), QStringLiteral("Отказвам се с марс"));
        QVERIFY(!form->ThrowTableButton->isEnabled());
        QVERIFY(form->autoAttach->isChecked());
        // Tab goes from the resign button to autoAttach.
        QWidget *next = form->ThrowTableButton->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, form->autoAttach);
    }

    void valueLabelsAreBoldRedThirteenPixels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("italic");
        for (const char *name : { "ResultLabel", "MarsLabel", "Result7Label", "Mars7Label" })
            QTest::newRow(name) << QString::fromLatin1(name) << false;
        QTest::newRow("GameNameLabel") << QStringLiteral("GameNameLabel") << true;
        QTest::newRow("HintLabel") << QStringLiteral("HintLabel") << true;
    }

    void valueLabelsAreBoldRedThirteenPixels()
    {
        QFETCH(QString, name);
        QFETCH(bool, italic);
        auto *label = form->findChild<QLabel *>(name);
        QVERIFY(label);
        QCOMPARE(label->font().pixelSize(), 13);
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().italic(), italic);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    }

    // Labels sized by their text must not run into the control that follows them.
    void labelsEndBeforeTheNextControl_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("nextLeft");
        QTest::newRow("Label1") << QStringLiteral("Label1") << 54;
        QTest::newRow("Label4") << QStringLiteral("Label4") << 142;
        QTest::newRow("Label2") << QStringLiteral("Label2") << 266;
        QTest::newRow("Label3") << QStringLiteral("Label3") << 349;
        QTest::newRow("Label5") << QStringLiteral("Label5") << 148;
    }

    void labelsEndBeforeTheNextControl()
    {
        QFETCH(QString, name);
        QFETCH(int, nextLeft);
        auto *label = form->findChild<QLabel *>(name);
        QVERIFY(label);
        const int textRight
            = label->x() + QFontMetrics(label->font()).horizontalAdvance(label->text());
        QVERIFY2(textRight <= nextLeft,
            qPrintable(QStringLiteral("%1 ends at %2").arg(name).arg(textRight)));
    }

    void boardPanelChildrenAreInDrawingOrder()
    {
        QStringList expected { QStringLiteral("TableImage"), QStringLiteral("DieRight") };
        for (int id = 1; id <= 30; ++id)
            expected << QStringLiteral("p%1").arg(id);
        expected << QStringLiteral("DieLeft") << QStringLiteral("PhantomDie");
        QStringList actual;
        for (QObject *child : form->Panel4->children())
            actual << child->objectName();
        QCOMPARE(actual, expected);
    }

    void readyLabelColourFollowsTheLink_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("navy at start") << int(ReadyColor::Navy) << QColor(0, 0, 0x80);
        QTest::newRow("red when connected") << int(ReadyColor::Red) << QColor(0xFF, 0, 0);
        QTest::newRow("yellow at the opening throws") << int(ReadyColor::Yellow) << QColor(0xFF, 0xFF, 0);
        QTest::newRow("black after the session") << int(ReadyColor::Black) << QColor(0, 0, 0);
    }

    void readyLabelColourFollowsTheLink()
    {
        QFETCH(int, state);
        QFETCH(QColor, colour);
        engine->view.readyColor = ReadyColor(state);
        form->render();
        QCOMPARE(form->readyLabel->palette().color(QPalette::WindowText), colour);
        QCOMPARE(form->readyLabel->palette().color(QPalette::Window), QColor(Qt::black));
        QVERIFY(form->readyLabel->font().bold());
        QCOMPARE(form->readyLabel->text().size(), 1);
    }

    // Where the design stacks them: two checkers on row 24 at left 12, tops 12 and 47; five
    // on row 13 at left 442, tops 12, 47, 82, 117, 152; all 35 x 35.
    void checkerWidgetsStandWhereTheViewSays_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("p1, row 24 bottom") << 1 << QRect(12, 12, 35, 35);
        QTest::newRow("p2, row 24 second") << 2 << QRect(12, 47, 35, 35);
        QTest::newRow("p11, row 13 bottom") << 11 << QRect(442, 12, 35, 35);
        QTest::newRow("p15, row 13 fifth") << 15 << QRect(442, 152, 35, 35);
    }

    void checkerWidgetsStandWhereTheViewSays()
    {
        QFETCH(int, id);
        QFETCH(QRect, geometry);
        QVERIFY(form->checkers[size_t(id)]->isHidden()); // no picture before a session
        engine->gameMode = GameMode::Tabla;
        engine->startSession();
        QTRY_COMPARE(form->checkers[size_t(id)]->geometry(), geometry);
        QVERIFY(form->checkers[size_t(id)]->isVisible());
        // A change of the view reaches the widget once control returns to the loop.
        engine->view.checker[size_t(id)].left = 100;
        engine->view.checker[size_t(id)].top = 200;
        host.presentationChanged();
        QTRY_COMPARE(form->checkers[size_t(id)]->pos(), QPoint(100, 200));
        engine->view.checker[size_t(id)].visible = false;
        form->render();
        QVERIFY(form->checkers[size_t(id)]->isHidden());
    }

    void labelsShowTheView()
    {
        engine->view.resultLabel = QStringLiteral("1:0");
        engine->view.mars7Label = QStringLiteral("12:10");
        engine->view.hintText = QStringLiteral("Хвърляй");
        engine->view.hintColor = engine->buttonFace;
        engine->view.gameNameLabel = QStringLiteral("Гюлбаара");
        engine->view.resignEnabled = true;
        engine->view.caption = QStringLiteral("Иван - Гюлбаара");
        form->render();
        QCOMPARE(form->resultLabel->text(), QStringLiteral("1:0"));
        QCOMPARE(form->mars7Label->text(), QStringLiteral("12:10"));
        // A longer score widens its label rather than being cut off.
        QVERIFY(form->mars7Label->width()
            >= QFontMetrics(form->mars7Label->font()).horizontalAdvance(QStringLiteral("12:10")));
        QCOMPARE(form->hintLabel->text(), QStringLiteral("Хвърляй"));
        QCOMPARE(form->hintLabel->palette().color(QPalette::WindowText), engine->buttonFace);
        QCOMPARE(form->gameNameLabel->text(), QStringLiteral("Гюлбаара"));
        QVERIFY(form->ThrowTableButton->isEnabled());
        QCOMPARE(form->windowTitle(), QStringLiteral("Иван - Гюлбаара"));
    }

    void noDieCarriedGivesTheArrowEverywhere()
    {
        engine->gameMode = GameMode::Tabla;
        engine->startSession();
        form->render();
        movePointer(form->checkers[15], QPoint(10, 10)); // a checker that could move a 5
        QCOMPARE(form->checkers[15]->cursor().shape(), Qt::ArrowCursor);
        movePointer(form->tableImage, QPoint(460, 100)); // row 13
        QCOMPARE(form->tableImage->cursor().shape(), Qt::ArrowCursor);
    }

    void cursorOverCheckersWithACarriedDie_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("shape");
        QTest::newRow("row 13 to 8: hand") << 15 << int(Qt::PointingHandCursor);
        QTest::newRow("row 8 to 3: hand") << 9 << int(Qt::PointingHandCursor);
        QTest::newRow("row 24 onto the partner's five: size-all") << 2 << int(Qt::SizeAllCursor);
        QTest::newRow("row 6 onto the partner's two: size-all") << 7 << int(Qt::SizeAllCursor);
    }

    void cursorOverCheckersWithACarriedDie()
    {
        QFETCH(int, id);
        QFETCH(int, shape);
        carryFive();
        QVERIFY(engine->dieAttached);
        movePointer(form->checkers[size_t(id)], QPoint(10, 10));
        QCOMPARE(int(form->checkers[size_t(id)]->cursor().shape()), shape);
    }

    void cursorOverTheBoardWithACarriedDie_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("shape");
        QTest::newRow("stacking area of row 13") << QPoint(460, 190) << int(Qt::PointingHandCursor);
        QTest::newRow("frame") << QPoint(5, 5) << int(Qt::SizeAllCursor);
        QTest::newRow("between upper and lower points")
            << QPoint(460, 224) << int(Qt::SizeAllCursor);
        QTest::newRow("gap between two points") << QPoint(48, 400) << int(Qt::SizeAllCursor);
    }

    void cursorOverTheBoardWithACarriedDie()
    {
        QFETCH(QPoint, at);
        QFETCH(int, shape);
        carryFive();
        movePointer(form->tableImage, at);
        QCOMPARE(int(form->tableImage->cursor().shape()), shape);
    }

    // Over the board the die hangs 10 left of and 26 above the pointer taken in board
    // coordinates; over a checker the same offsets apply to the pointer in panel
    // coordinates, so at one and the same spot the die moves by the board's offset (3, 1).
    void carriedDieFollowsThePointer()
    {
        carryFive();
        QWidget *checker = form->checkers[15]; // (442, 152) in the panel
        QCOMPARE(checker->pos(), QPoint(442, 152));
        const QPoint panelSpot(452, 162);
        movePointer(form->tableImage, panelSpot - form->tableImage->pos());
        QCOMPARE(form->phantomDie->pos(), QPoint(449 - 10, 161 - 26));
        QVERIFY(form->phantomDie->isVisible());
        movePointer(checker, panelSpot - checker->pos());
        QCOMPARE(form->phantomDie->pos(), QPoint(452 - 10, 162 - 26));
    }

    void clickOnAMovableCheckerStartsTheMove()
    {
        carryFive();
        clickAt(form->checkers[15], QPoint(10, 10));
        QVERIFY(engine->moveAnimating);
        QCOMPARE(engine->moveFrom, 13);
        QCOMPARE(engine->moveTo, 8);
        QVERIFY(form->phantomDie->isHidden());
        QVERIFY(form->executionTimer->isActive());
        QCOMPARE(form->executionTimer->interval(), GameWindow::TickMilliseconds);
        QCOMPARE(form->executionTimer->timerType(), Qt::PreciseTimer);
    }

    void clickOnAnUnmovableCheckerDoesNothing()
    {
        carryFive();
        clickAt(form->checkers[7], QPoint(10, 10));
        QVERIFY(!engine->moveAnimating);
        QVERIFY(engine->dieAttached);
    }

    void clickOnEitherDieThrows_data()
    {
        QTest::addColumn<bool>("left");
        QTest::newRow("left die") << true;
        QTest::newRow("right die") << false;
    }

    void clickOnEitherDieThrows()
    {
        QFETCH(bool, left);
        engine->gameMode = GameMode::Tabla;
        engine->startSession();
        form->render();
        QCOMPARE(engine->turnState, TurnState::Throw);
        QTest::mouseClick(left ? form->dieLeft : form->dieRight, Qt::LeftButton);
        QVERIFY(engine->diceRolling);
        QVERIFY(form->executionTimer->isActive());
    }

    void resignButtonForwardsToTheEngine()
    {
        carryFive();
        form->render();
        QVERIFY(form->ThrowTableButton->isEnabled() == engine->view.resignEnabled);
        engine->view.resignEnabled = true;
        form->render();
        QTest::mouseClick(form->ThrowTableButton, Qt::LeftButton);
        QVERIFY(engine->shaking || engine->gameOverShowing);
        QCOMPARE(engine->turnState, TurnState::Lost);
    }

    void functionKeysAreSeenAndNotConsumed_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("help");
        QTest::newRow("F1 asks for help") << int(Qt::Key_F1) << true;
        QTest::newRow("F2 asks for the chat") << int(Qt::Key_F2) << false;
    }

    void functionKeysAreSeenAndNotConsumed()
    {
        QFETCH(int, key);
        QFETCH(bool, help);
        QSignalSpy helpSpy(form.get(), &GameWindow::helpRequested);
        QSignalSpy chatSpy(form.get(), &GameWindow::chatRequested);
        KeySpy keys;
        form->autoAttach->installEventFilter(&keys);
        QTest::keyClick(form->autoAttach, Qt::Key(key));
        QVERIFY(helpSpy.size() >= (help ? 1 : 0));
        QCOMPARE(helpSpy.isEmpty(), !help);
        QCOMPARE(chatSpy.isEmpty(), help);
        // The focused control still received the key.
        QCOMPARE(keys.keys, QList<int> { key });
        form->autoAttach->removeEventFilter(&keys);
    }

    void otherKeysAskForNothing()
    {
        QSignalSpy helpSpy(form.get(), &GameWindow::helpRequested);
        QSignalSpy chatSpy(form.get(), &GameWindow::chatRequested);
        QTest::keyClick(form->autoAttach, Qt::Key_F3);
        QTest::keyClick(form->autoAttach, Qt::Key_A);
        QVERIFY(helpSpy.isEmpty());
        QVERIFY(chatSpy.isEmpty());
    }

    void startButtonAsksForTheControlWindow()
    {
        QSignalSpy spy(form.get(), &GameWindow::controlRequested);
        QTest::mouseClick(form->startBtn, Qt::LeftButton);
        QCOMPARE(spy.size(), 1);
    }

    void closeAnsweredNoKeepsTheWindow()
    {
        QStringList asked;
        SetMessageBoxHandler(
            [&](QWidget *, const QString &text, QMessageBox::StandardButtons buttons) {
                asked << text;
                [&] { QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No); }();
                return QMessageBox::No;
            });
        QSignalSpy spy(form.get(), &GameWindow::closeConfirmed);
        engine->switchTimer(true);
        QVERIFY(!form->close());
        QCOMPARE(asked, QStringList { QStringLiteral("Наистина ли искате да приключите играта?") });
        QVERIFY(form->isVisible());
        QVERIFY(form->executionTimer->isActive());
        QVERIFY(spy.isEmpty());
    }

    void closeAnsweredYesStopsTheTimerAndDropsTheQueue()
    {
        SetMessageBoxHandler([](QWidget *, const QString &, QMessageBox::StandardButtons) {
            return QMessageBox::Yes;
        });
        QSignalSpy spy(form.get(), &GameWindow::closeConfirmed);
        engine->switchTimer(true);
        engine->pushEvent(PartnerEvent { PartnerEventKind::Throw, 0, 0, false, false, false, false, 4, 2 });
        QVERIFY(!engine->eventQueue.empty());
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        QVERIFY(!form->executionTimer->isActive());
        QVERIFY(!engine->timerEnabled);
        QVERIFY(engine->eventQueue.empty());
        QCOMPARE(spy.size(), 1);
    }

    // On the way out the application closes every window once more; the player, who has
    // already said Yes, is not asked a second time.
    void confirmedCloseIsNotAskedAgain()
    {
        int asked = 0;
        SetMessageBoxHandler([&](QWidget *, const QString &, QMessageBox::StandardButtons) {
            ++asked;
            return QMessageBox::Yes;
        });
        QVERIFY(form->close());
        form->show();
        QVERIFY(form->close());
        QCOMPARE(asked, 1);
    }
};

QTEST_MAIN(TestGameWindow)
#include "tst_gamewindow.moc"
