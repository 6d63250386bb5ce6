// The game window: its layout, the pointer shapes and the carried die, F1/F2, the close
// question, and that it shows what the engine's presentation state says.
#include "engine/engine.h"
#include "pointer.h"
#include "ui/gamewindow.h"
#include "ui/messagebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tabla;
using tabla::testsupport::clickAt;
using tabla::testsupport::movePointer;

namespace {

// Forwards what the engine asks to the window under test, as the program's host does.
class WindowHost : public EngineHost
{
public:
    // Null until init() has built the window, and null again before cleanup() destroys it. The
    // engine gets its host first, so it can call back while there is no window; setTimerActive()
    // and presentationChanged() test this pointer for that reason.
    GameWindow *window = nullptr;
    int beeps = 0;
    void setTimerActive(bool on) override
    {
        if (window)
            window->setTimerActive(on);
    }
    // As the application does: several changes render once, when control returns to the loop.
    void presentationChanged() override
    {
        // With a render already queued, a further change needs nothing more: the queued call reads
        // the engine's state when it runs, so it shows the latest change as well as the first.
        if (!window || renderPending)
            return;
        renderPending = true;
        // The queued connection puts the render off until the event loop runs. A test that looks
        // at widgets straight after changing the engine therefore calls window->render() itself,
        // or waits with QTRY_COMPARE, which runs the loop.
        QMetaObject::invokeMethod(
            window,
            [this] {
                // Cleared before rendering, not after: a change reported during render() then
                // queues another render instead of being swallowed by the flag.
                renderPending = false;
                window->render();
            },
            Qt::QueuedConnection);
    }
    // True from the first reported change until the queued call starts. Three changes in one go
    // find it false, true, true, and so queue a single render.
    bool renderPending = false;
    void beep() override { ++beeps; }
};

// Counts the key presses a widget itself receives.
class KeySpy : public QObject
{
public:
    // Key codes in the order they arrived, so a comparison with a one-element list also proves
    // that the key came once.
    QList<int> keys;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent *>(event)->key();
        // False lets the event go on to the widget, so spying does not alter how the key is
        // handled.
        return false;
    }
};

} // namespace

// Each test gets a fresh engine and window, joined by the one host that lives as long as the test
// object. A test puts the engine into a state, or sends the window mouse and key events, and then
// compares widgets with the engine's view or with designed values. Changes reach the widgets
// through render(), called directly or queued by the host.
class TestGameWindow : public QObject
{
    Q_OBJECT

    WindowHost host;
    // The window holds a reference to this engine, so the engine has to outlive it. The
    // declaration order gives that on destruction too: members go in reverse, the window before
    // the engine and both before the host they call.
    std::unique_ptr<Engine> engine;
    std::unique_ptr<GameWindow> window;

    // A session in ordinary tabla from the starting position; the local player has thrown
    // 5 and 3 and carries the 5. With a 5 the checkers of rows 13 (ids 11..15) and 8 (8..10)
    // can move; those of row 24 (1, 2: row 19 is the partner's) and row 6 (3..7: row 1 holds
    // two of the partner's) cannot.
    void carryFive()
    {
        // The state is put in place directly instead of by a throw, so the dice are not left to
        // chance. The session comes first because starting it leaves the turn at Throw; restoring
        // Play earlier would be overwritten.
        engine->setGameMode(GameMode::Tabla);
        engine->startSession();
        engine->restoreOpening(false);
        engine->restoreTurnState(TurnState::Play);
        engine->setUpDice([&](DiceState &d) {
            d.leftValue = 5;
            d.rightValue = 3;
            d.leftPlayable = true;
            d.rightPlayable = true;
        });
        // Comes after the dice are set, since it takes up the left die with the value that die has
        // now, the 5. The 3 stays on the board as the other playable die.
        engine->selectDie(SelectMode::Left);
        // Rendered at once, so that callers can move the pointer or click without first running
        // the event loop for the host's queued render.
        window->render();
    }

private slots:
    void init()
    {
        // The order follows the dependencies: the engine needs the host, the window needs the
        // engine, and the host may forward calls only when both exist.
        engine = std::make_unique<Engine>(&host);
        window = std::make_unique<GameWindow>(*engine);
        host.window = window.get();
        // The board is drawn before the first render, so the window has a picture to show and its
        // size to go by before any test looks at it.
        engine->drawBoard();
        window->render();
        window->show();
        // Showing a window is asynchronous. Waiting here means that visibility checks, pointer
        // moves and grabs in the tests work on a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        // The handlers set by tests are lambdas that capture the test's locals by reference, which
        // are gone by now. Without a handler the real message box opens again, which
        // escapeAnswersTheResignQuestionNo() depends on.
        setMessageBoxHandler({});
        // Cut off before the window is destroyed, so that a call from the engine during the
        // teardown finds null and not a half-destroyed window. The window then goes before the
        // engine it refers to.
        host.window = nullptr;
        window.reset();
        engine.reset();
    }

    void layout_data()
    {
        // Positions are relative to the named parent, not to the window. The heights add up: the
        // score bar takes 21 and the body 477, which puts the info bar at 498; inside the body the
        // board's 452 and the status bar's 25 make the same 477.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry"); // width -1: sized by its text

        // The object name serves as the row's tag too, so a failure names the widget that is out
        // of place.
        auto row = [](const char *name, const char *parent, QRect geometry) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent)
                                << geometry;
        };
        row("scoreBar", "gameWindow", QRect(0, 0, 491, 21));
        row("weeksCaption", "scoreBar", QRect(4, 2, -1, -1));
        row("resultLabel", "scoreBar", QRect(54, 1, 21, 16));
        row("marsCaption", "scoreBar", QRect(92, 2, -1, -1));
        row("marsLabel", "scoreBar", QRect(142, 1, 21, 16));
        row("thisWeekSeparator", "scoreBar", QRect(183, 0, 2, 20));
        row("thisWeekCaption", "scoreBar", QRect(188, 2, -1, -1));
        row("result7Label", "scoreBar", QRect(266, 1, 21, 16));
        row("thisWeekMarsCaption", "scoreBar", QRect(299, 2, -1, -1));
        row("mars7Label", "scoreBar", QRect(349, 1, 21, 16));
        row("connectSeparator", "scoreBar", QRect(380, 0, 2, 20));
        row("connectButton", "scoreBar", QRect(388, 1, 63, 19));
        row("readyLabel", "scoreBar", QRect(462, 2, 15, 17));
        row("bodyPanel", "gameWindow", QRect(0, 21, 491, 477));
        row("boardPanel", "bodyPanel", QRect(0, 0, 491, 452));
        row("boardView", "boardPanel", QRect(3, 1, 489, 449));
        row("statusBar", "bodyPanel", QRect(0, 452, 491, 25));
        row("gameNameLabel", "statusBar", QRect(8, 5, 85, 19));
        row("autoAttachSeparator", "statusBar", QRect(100, 1, 2, 23));
        row("autoAttachCaption", "statusBar", QRect(106, 7, -1, -1));
        row("autoAttachBox", "statusBar", QRect(148, 6, 13, 13));
        row("hintSeparator", "statusBar", QRect(167, 0, 2, 23));
        row("hintLabel", "statusBar", QRect(176, 5, 173, 19));
        row("resignSeparator", "statusBar", QRect(358, 1, 2, 23));
        row("resignButton", "statusBar", QRect(365, 2, 120, 20));
        row("infoBar", "gameWindow", QRect(0, 498, 491, GameWindow::InfoBarHeight));
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QWidget *widget
            = window->objectName() == name ? window.get() : window->findChild<QWidget *>(name);
        QVERIFY2(widget, qPrintable(name));
        // Checked before the position, because pos() is relative to the parent: the right numbers
        // under the wrong parent would be the wrong place on screen.
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->pos(), geometry.topLeft());
        // A caption's size depends on the font in use, so for those rows the position alone is
        // compared. Whether such a caption leaves room for its neighbour is the concern of
        // labelsEndBeforeTheNextControl().
        if (geometry.width() >= 0)
            QCOMPARE(widget->size(), geometry.size());
    }

    void windowHasDefaultClientSizeAndDesignTexts()
    {
        // The designed 491 x 498 and the info line under it; larger sizes are allowed, and
        // lower ones down to a board 300 pixels high (for low screens).
        QCOMPARE(window->size(), QSize(491, 498 + GameWindow::InfoBarHeight));
        // The sum is the score bar's 21, the 3 pixels by which the board is lower than its panel,
        // the board's 300, the status bar's 25 and the info line. With a board of 449 in place of
        // 300 the same sum gives the default height, 498 and the info line.
        QCOMPARE(window->minimumSize(), QSize(491, 21 + 3 + 300 + 25 + GameWindow::InfoBarHeight));
        QVERIFY(window->maximumSize().width() > 491);
        QCOMPARE(window->windowTitle(), QStringLiteral("Табла F1 - Помощ, F2 - Чат"));
        QCOMPARE(window->hintLabel->text(), QStringLiteral("Команда"));
        QCOMPARE(window->gameNameLabel->text(), QStringLiteral("Вид игра"));
        QCOMPARE(window->connectButton->text(), QStringLiteral("Връзка"));
        QCOMPARE(window->connectButton->focusPolicy(), Qt::NoFocus);
        QCOMPARE(window->resignButton->text(), QStringLiteral("Отказвам се с марс"));
        QVERIFY(!window->resignButton->isEnabled());
        QVERIFY(window->autoAttachBox->isChecked());
        // Tab goes from the resign button to autoAttachBox.
        QWidget *next = window->resignButton->nextInFocusChain();
        // The focus chain links all widgets of the window, labels and the NoFocus connect button
        // included. Tab passes over those, so the loop does as well before the comparison.
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, window->autoAttachBox);
    }

    void infoLineShowsSidePartnerAndPipsAsPlainText()
    {
        // The name contains a tag and an entity on purpose. A QLabel left to detect the format
        // itself would take them for rich text and show a bold name; the partner's name must
        // appear character for character.
        const QString name = QStringLiteral("<b>Борис</b> &amp;");
        engine->setUpView([&](View &view) {
            view.sideLabel = QStringLiteral("черни");
            view.partnerLabel = name;
            view.pipLabel = QStringLiteral("Пипс: 167 : 167");
        });
        window->render();
        QCOMPARE(window->sideLabel->text(), QStringLiteral("черни"));
        QCOMPARE(window->partnerLabel->text(), QStringLiteral("Играя с ") + name);
        QCOMPARE(window->partnerLabel->textFormat(), Qt::PlainText);
        QCOMPARE(window->pipLabel->text(), QStringLiteral("Пипс: 167 : 167"));

        // A name too long for the line is cut, never spilled over the pips.
        engine->setUpView([&](View &view) { view.partnerLabel = QString(200, QLatin1Char('W')); });
        window->render();
        // U+2026 is the ellipsis that Qt puts where it cuts a text. Two hundred wide letters
        // cannot fit into a window 491 pixels wide, so the name has to be cut here.
        QVERIFY(window->partnerLabel->text().endsWith(QChar(0x2026)));
        QVERIFY(window->partnerLabel->geometry().right() < window->pipLabel->geometry().left());
    }

    void hintShowsWhole_data()
    {
        // The second column says whether the hint must keep both the 13 pixel type and the
        // designed rectangle. False demands that at least one of them gives way, so a long hint
        // squeezed in unchanged fails.
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("designedType"); // 13 pixels, one line at the designed place
        QTest::newRow("a short word keeps the designed type") << QStringLiteral("Хвърляй") << true;
        QTest::newRow("the dropped link's hint")
            << QStringLiteral("Връзката прекъсна — изчаквам партньора") << false;
        QTest::newRow("longer still")
            << QStringLiteral("Връзката прекъсна — изчаквам партньора още две минути") << false;
    }

    // The hint label is 173 pixels wide; whatever it shows must show whole, never cut at both
    // ends as a centred text too wide for it is.
    void hintShowsWhole()
    {
        QFETCH(QString, hint);
        QFETCH(bool, designedType);
        engine->setUpView([&](View &view) { view.hintText = hint; });
        window->render();
        QLabel *label = window->hintLabel;
        QCOMPARE(label->text(), hint);
        const QFontMetrics metrics(label->font());
        const QRect room = label->contentsRect();
        // A hint may be made to fit in two ways, wrapped or on one line, and each needs its own
        // measurement. The test accepts either, as long as the whole text lies within the label.
        if (label->wordWrap()) {
            // Measured with centring and word wrap inside the label's own room. A text too tall or
            // too wide sticks out of that rectangle, and contains() then fails.
            const QRect needed
                = metrics.boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, hint);
            QVERIFY2(room.contains(needed),
                qPrintable(QStringLiteral("%1 x %2").arg(needed.width()).arg(needed.height())));
            // A wrapped label may be taller than the designed 19 pixels or start elsewhere, but
            // its last line of pixels must still be inside the status bar, which would clip the
            // rest.
            QVERIFY(label->geometry().bottom() < window->statusBar->height());
        } else {
            QVERIFY2(metrics.horizontalAdvance(hint) <= room.width(),
                qPrintable(QString::number(metrics.horizontalAdvance(hint))));
        }
        // Compares two truths: that type and place are both the designed ones, and that the row
        // expects it. For the short word both parts must hold; for the long hints one of them must
        // not.
        QCOMPARE(label->font().pixelSize() == 13 && label->geometry() == QRect(176, 5, 173, 19),
            designedType);

        // Back to a short word: the designed type and place again.
        engine->setUpView([&](View &view) { view.hintText = QStringLiteral("Команда"); });
        // The second render checks that fitting leaves nothing behind: after a long hint the type,
        // the rectangle and the wrapping all have to be reset, not merely the text.
        window->render();
        QCOMPARE(label->font().pixelSize(), 13);
        QCOMPARE(label->geometry(), QRect(176, 5, 173, 19));
        QVERIFY(!label->wordWrap());
    }

    void largerWindowScalesTheBoard()
    {
        // 491 * 2 is 982 wide. The height is 996 and the info line, so the score bar ends at 21,
        // the board panel at 971 and the status bar at 996, where the info bar begins.
        window->resize(491 * 2, 498 * 2 + GameWindow::InfoBarHeight);
        // Everything the bars do not take: 1014 - 21 - 25 - 18.
        QTRY_COMPARE(window->boardPanel->size(), QSize(982, 950));
        // The board fills its panel as at the default size: 2 pixels narrower, 3 lower.
        QCOMPARE(window->boardView->size(), QSize(980, 947));
        // The engine has to know the widget's new size, since its geometry is what the board is
        // drawn by. A resize that stopped at the widget would leave these two at their old values.
        QCOMPARE(engine->geometry().boardWidth, 980);
        QCOMPARE(engine->geometry().boardHeight, 947);
        QCOMPARE(window->statusBar->geometry(), QRect(0, 950, 982, 25));
        QCOMPARE(window->infoBar->geometry(), QRect(0, 498 * 2, 982, GameWindow::InfoBarHeight));
        // The hint keeps its designed place although the bar is twice as wide. The pips, in
        // contrast, move with the right edge, hence the check for more than 900 of the 982 pixels.
        QCOMPARE(window->hintLabel->geometry(), QRect(176, 5, 173, 19));
        QVERIFY(window->pipLabel->geometry().right() > 900);

        // Back to the default size: the board picture is the designed one again.
        window->resize(GameWindow::DefaultSize);
        QTRY_COMPARE(window->boardView->size(), QSize(489, 449));
        // A second engine without a host draws the reference picture at the default size. It is
        // given the same button face colour first, because a different one could make the pictures
        // differ for a reason that has nothing to do with resizing.
        Engine fresh;
        fresh.setButtonFace(engine->geometry().buttonFace);
        fresh.drawBoard();
        QCOMPARE(engine->view().tableImage, fresh.view().tableImage);
    }

    // A larger window gives larger dice, shown at their own size (the die on the pointer
    // too), and the default size gives the designed ones back.
    void diceGrowWithTheWindow()
    {
        // One die has to be carried, as the picture on the pointer is checked as well as the two
        // dice on the board.
        carryFive();
        QCOMPARE(window->dieLeft->size(), QSize(20, 19));
        // Chosen so that the board becomes exactly 1400 x 1000: 2 pixels more in width, 3 more in
        // height, and then the score bar, the status bar and the info line.
        window->resize(1402, 1003 + 21 + 25 + GameWindow::InfoBarHeight);
        QTRY_COMPARE(window->boardView->size(), QSize(1400, 1000));
        // Points of (1400 - 42) / 12 = 113 pixels, 113 / 37 of the designed 37.
        QTRY_COMPARE(window->dieLeft->size(), QSize(61, 58));
        // The designed die of 20 x 19 grows by 113 / 37: 20 gives 61.08 and 19 gives 58.03, so 61
        // x 58 in whole pixels. Both dice and the carried one must come out alike.
        QCOMPARE(window->dieRight->size(), QSize(61, 58));
        QVERIFY(window->dieRight->x() >= window->dieLeft->geometry().right());
        movePointer(window->boardView, QPoint(700, 500));
        QTRY_VERIFY(window->phantomDie->isVisible());
        // The carried die is a separate widget, so its size is checked by itself; left at 20 x 19
        // it would look wrong beside the grown dice.
        QCOMPARE(window->phantomDie->size(), QSize(61, 58));
        // The carried die hangs above the pointer, clear of what it points at.
        QVERIFY(window->phantomDie->geometry().bottom() < window->boardView->y() + 500);
        window->resize(GameWindow::DefaultSize);
        QTRY_COMPARE(window->dieLeft->size(), QSize(20, 19));
    }

    void compactBoardShowsTheSamePixels_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("default size") << GameWindow::DefaultSize;
        QTest::newRow("larger window") << QSize(700, 640);
    }

    // The compact board keeps no picture; the window paints it, in the picture's pixels, and
    // paints it again when the board changes.
    void compactBoardShowsTheSamePixels()
    {
        QFETCH(QSize, windowSize);
        window->resize(windowSize);
        // The widget is expected to take its size from the engine's geometry. The comparison is
        // retried because a resize may take effect only when the event loop runs.
        QTRY_COMPARE(window->boardView->size(),
            QSize(engine->geometry().boardWidth, engine->geometry().boardHeight));
        const QImage picture = window->boardView->grab().toImage();
        // QImage's comparison fails for different pixel formats even when the colours agree, so
        // both sides are brought to RGB32 first.
        QCOMPARE(picture.convertToFormat(QImage::Format_RGB32),
            engine->view().tableImage.convertToFormat(QImage::Format_RGB32));

        // In compact mode tableImage is null and tableSize alone tells the window how large the
        // board is. The grab made before the switch is the reference for what it paints
        // afterwards.
        engine->setCompactBoard(true);
        window->render();
        QVERIFY(engine->view().tableImage.isNull());
        QCOMPARE(window->boardView->size(), engine->view().tableSize);
        QCOMPARE(window->boardView->grab().toImage(), picture);

        // Resized, the board is painted again at its new size, still without a picture.
        window->resize(windowSize + QSize(60, 40));
        QTRY_COMPARE(window->boardView->width(), engine->geometry().boardWidth);
        QVERIFY(engine->view().tableImage.isNull());
        // The compact engine has no picture to compare with, so a second engine in the ordinary
        // mode draws one at the size the first has reached, with the same button face colour.
        Engine fresh;
        fresh.setButtonFace(engine->geometry().buttonFace);
        fresh.drawBoard(engine->geometry().boardWidth, engine->geometry().boardHeight);
        QCOMPARE(window->boardView->grab().toImage().convertToFormat(QImage::Format_RGB32),
            fresh.view().tableImage);
    }

    void valueLabelsAreBoldRedThirteenPixels_data()
    {
        // Two groups: the four score labels are upright, while the game's name and the hint are
        // italic. Weight, size and colour are the same for all six.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("italic");
        for (const char *name : { "resultLabel", "marsLabel", "result7Label", "mars7Label" })
            QTest::newRow(name) << QString::fromLatin1(name) << false;
        QTest::newRow("gameNameLabel") << QStringLiteral("gameNameLabel") << true;
        QTest::newRow("hintLabel") << QStringLiteral("hintLabel") << true;
    }

    void valueLabelsAreBoldRedThirteenPixels()
    {
        QFETCH(QString, name);
        QFETCH(bool, italic);
        auto *label = window->findChild<QLabel *>(name);
        QVERIFY(label);
        QCOMPARE(label->font().pixelSize(), 13);
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().italic(), italic);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    }

    // Labels sized by their text must not run into the control that follows them.
    void labelsEndBeforeTheNextControl_data()
    {
        // The second column repeats the left edge that layout_data() gives the control after the
        // caption, such as 54 for resultLabel. Moving a control means changing both tables.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("nextLeft");
        QTest::newRow("weeksCaption") << QStringLiteral("weeksCaption") << 54;
        QTest::newRow("marsCaption") << QStringLiteral("marsCaption") << 142;
        QTest::newRow("thisWeekCaption") << QStringLiteral("thisWeekCaption") << 266;
        QTest::newRow("thisWeekMarsCaption") << QStringLiteral("thisWeekMarsCaption") << 349;
        QTest::newRow("autoAttachCaption") << QStringLiteral("autoAttachCaption") << 148;
    }

    void labelsEndBeforeTheNextControl()
    {
        QFETCH(QString, name);
        QFETCH(int, nextLeft);
        auto *label = window->findChild<QLabel *>(name);
        QVERIFY(label);
        // Takes the text's own advance instead of the label's width, so blank room in the label
        // does no harm. The sum is the first column after the text, which is why ending exactly at
        // nextLeft is allowed.
        const int textRight
            = label->x() + QFontMetrics(label->font()).horizontalAdvance(label->text());
        QVERIFY2(textRight <= nextLeft,
            qPrintable(QStringLiteral("%1 ends at %2").arg(name).arg(textRight)));
    }

    void boardPanelChildrenAreInDrawingOrder()
    {
        // Qt keeps child widgets in stacking order, lowest first. The list thus says what covers
        // what: the right die lies under the checkers, the left die over them, the carried die
        // above both and the result panel on top. Another child of the panel, or one raised or
        // lowered, changes the list and fails the test.
        QStringList expected { QStringLiteral("boardView"), QStringLiteral("dieRight") };
        for (int id = 1; id <= 30; ++id)
            expected << QStringLiteral("checker%1").arg(id);
        expected << QStringLiteral("dieLeft") << QStringLiteral("phantomDie")
                 << QStringLiteral("gameResultPanel");
        QStringList actual;
        for (QObject *child : window->boardPanel->children())
            actual << child->objectName();
        QCOMPARE(actual, expected);
    }

    void readyLabelColourFollowsTheLink_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("colour");
        // Only the beginning of the tooltip is given here, and the test compares with
        // startsWith(), so the rest of the explanation can be reworded without touching these
        // rows.
        QTest::addColumn<QString>("tip"); // how the tooltip explains the colour
        QTest::newRow("navy at start")
            << int(ReadyColor::Navy) << QColor(0, 0, 0x80) << "Синьо: още няма връзка";
        QTest::newRow("red when connected") << int(ReadyColor::Red) << QColor(0xFF, 0, 0)
                                            << "Червено: връзката с партньора е осъществена";
        QTest::newRow("yellow at the opening throws")
            << int(ReadyColor::Yellow) << QColor(0xFF, 0xFF, 0) << "Жълто: играта";
        QTest::newRow("black after the session")
            << int(ReadyColor::Black) << QColor(0, 0, 0) << "Черно: играта с партньора свърши";
    }

    void readyLabelColourFollowsTheLink()
    {
        QFETCH(int, state);
        QFETCH(QColor, colour);
        QFETCH(QString, tip);
        // From another colour, so that every row changes it.
        engine->setUpView([&](View &v) {
            v.readyColor
                = ReadyColor(state) == ReadyColor::Red ? ReadyColor::Navy : ReadyColor::Red;
        });
        window->render();
        engine->setUpView([&](View &v) { v.readyColor = ReadyColor(state); });
        window->render();
        QCOMPARE(window->readyLabel->palette().color(QPalette::WindowText), colour);
        // The background must stay black whatever the state. In the last row the text is black
        // too, so the sign disappears into its background.
        QCOMPARE(window->readyLabel->palette().color(QPalette::Window), QColor(Qt::black));
        QVERIFY(window->readyLabel->font().bold());
        QCOMPARE(window->readyLabel->text().size(), 1);
        QVERIFY2(window->readyLabel->toolTip().startsWith(tip),
            qPrintable(window->readyLabel->toolTip()));
    }

    // Where the design stacks them: two checkers on row 24 at left 12, tops 12 and 47; five
    // on row 13 at left 442, tops 12, 47, 82, 117, 152; all 35 x 35.
    void checkerWidgetsStandWhereTheViewSays_data()
    {
        // The tops go up in steps of a checker's height: the fifth on row 13 stands at 12 + 4 * 35
        // = 152. Positions are in the board panel's coordinates.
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
        // Checker ids start at 1 and index both the window's widgets and the view's entries
        // directly, without subtracting one.
        QVERIFY(window->checkers[size_t(id)]->isHidden()); // no picture before a session
        engine->setGameMode(GameMode::Tabla);
        engine->startSession();
        // No render() here: the session's start has to reach the widget through the host's queued
        // render, so the comparison is retried while the event loop runs.
        QTRY_COMPARE(window->checkers[size_t(id)]->geometry(), geometry);
        QVERIFY(window->checkers[size_t(id)]->isVisible());
        // A change of the view reaches the widget once control returns to the loop.
        engine->setUpView([&](View &v) {
            v.checker[size_t(id)].left = 100;
            v.checker[size_t(id)].top = 200;
        });
        // Reports the change by way of the host, as the engine would, to test the queued path. The
        // next change, the hidden checker, is shown by a direct render() instead.
        host.presentationChanged();
        QTRY_COMPARE(window->checkers[size_t(id)]->pos(), QPoint(100, 200));
        engine->setUpView([&](View &v) { v.checker[size_t(id)].visible = false; });
        window->render();
        QVERIFY(window->checkers[size_t(id)]->isHidden());
    }

    void labelsShowTheView()
    {
        // The hint's colour is deliberately not the red that the label has at the start. The label
        // must take it from the view, or the colour check below fails.
        engine->setUpView([&](View &v) {
            v.resultLabel = QStringLiteral("1:0");
            v.mars7Label = QStringLiteral("12:10");
            v.hintText = QStringLiteral("Хвърляй");
            v.hintColor = engine->geometry().buttonFace;
            v.gameNameLabel = QStringLiteral("Гюлбаара");
        });
        engine->setResignEnabled(true);
        engine->setUpView([&](View &v) { v.caption = QStringLiteral("Иван - Гюлбаара"); });
        window->render();
        QCOMPARE(window->resultLabel->text(), QStringLiteral("1:0"));
        QCOMPARE(window->mars7Label->text(), QStringLiteral("12:10"));
        // A longer score widens its label rather than being cut off.
        QVERIFY(window->mars7Label->width()
            >= QFontMetrics(window->mars7Label->font()).horizontalAdvance(QStringLiteral("12:10")));
        QCOMPARE(window->hintLabel->text(), QStringLiteral("Хвърляй"));
        QCOMPARE(window->hintLabel->palette().color(QPalette::WindowText),
            engine->geometry().buttonFace);
        QCOMPARE(window->gameNameLabel->text(), QStringLiteral("Гюлбаара"));
        QVERIFY(window->resignButton->isEnabled());
        QCOMPARE(window->windowTitle(), QStringLiteral("Иван - Гюлбаара"));
    }

    void noDieCarriedGivesTheArrowEverywhere()
    {
        // Starting a session leaves the turn at Throw with no die taken up. The same checker 15
        // shows a hand once a 5 is carried, so the arrow here is due to the missing die and not to
        // the spot.
        engine->setGameMode(GameMode::Tabla);
        engine->startSession();
        window->render();
        movePointer(window->checkers[15], QPoint(10, 10)); // a checker that could move a 5
        QCOMPARE(window->checkers[15]->cursor().shape(), Qt::ArrowCursor);
        movePointer(window->boardView, QPoint(460, 100)); // row 13
        QCOMPARE(window->boardView->cursor().shape(), Qt::ArrowCursor);
    }

    void cursorOverCheckersWithACarriedDie_data()
    {
        // Rows count down as the local player moves, so a 5 leads from 13 to 8 and from 8 to 3.
        // From 24 it leads to 19 and from 6 to 1, which the partner holds with more than one
        // checker; the cursor shows that before the player clicks.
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
        // A precondition: without a carried die the cursor is the arrow everywhere, and a wrong
        // shape below would point at the wrong cause.
        QVERIFY(engine->dice().dieAttached);
        movePointer(window->checkers[size_t(id)], QPoint(10, 10));
        QCOMPARE(int(window->checkers[size_t(id)]->cursor().shape()), shape);
    }

    void cursorOverTheBoardWithACarriedDie_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("shape");
        // The fifth checker of row 13 ends at 152 + 35 = 187 in the panel, which is 186 on the
        // board because the board lies 1 pixel lower. At 190 the pointer is therefore on the bare
        // board just past the stack, and still counts as row 13.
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
        movePointer(window->boardView, at);
        QCOMPARE(int(window->boardView->cursor().shape()), shape);
    }

    // Over the board the die hangs 10 left of and 26 above the pointer taken in board
    // coordinates; over a checker the same offsets apply to the pointer in panel
    // coordinates, so at one and the same spot the die moves by the board's offset (3, 1).
    void carriedDieFollowsThePointer()
    {
        carryFive();
        QWidget *checker = window->checkers[15]; // (442, 152) in the panel
        QCOMPARE(checker->pos(), QPoint(442, 152));
        const QPoint panelSpot(452, 162);
        // One spot in the panel is turned into board coordinates: (452, 162) less the board's
        // offset (3, 1) gives (449, 161). The die is then expected at (439, 135).
        movePointer(window->boardView, panelSpot - window->boardView->pos());
        QCOMPARE(window->phantomDie->pos(), QPoint(449 - 10, 161 - 26));
        QVERIFY(window->phantomDie->isVisible());
        // The same spot again, now as (10, 10) within the checker at (442, 152). The die is
        // expected at (442, 136), which is (3, 1) from where it was.
        movePointer(checker, panelSpot - checker->pos());
        QCOMPARE(window->phantomDie->pos(), QPoint(452 - 10, 162 - 26));
    }

    void clickOnAMovableCheckerStartsTheMove()
    {
        carryFive();
        // Checker 15 is the fifth on row 13. With the 5 carried, the click takes it from 13 to 13
        // - 5 = 8, which the animation's two ends confirm.
        clickAt(window->checkers[15], QPoint(10, 10));
        QVERIFY(engine->animation().moveAnimating);
        QCOMPARE(engine->animation().moveFrom, 13);
        QCOMPARE(engine->animation().moveTo, 8);
        QVERIFY(window->phantomDie->isHidden());
        // The engine does not run a timer itself: it asks the host, and the host passes the
        // request to the window. An active timer here shows that the whole chain works.
        QVERIFY(window->tickTimer->isActive());
        QCOMPARE(window->tickTimer->interval(), GameWindow::TickMilliseconds);
        // Qt's default coarse timers may be off by several per cent of the interval. The precise
        // type keeps the animation's ticks to the millisecond as far as the system allows.
        QCOMPARE(window->tickTimer->timerType(), Qt::PreciseTimer);
    }

    void clickOnAnUnmovableCheckerDoesNothing()
    {
        carryFive();
        // Checker 7 stands on row 6, and 6 - 5 = 1 is held by two of the partner's. The die must
        // stay on the pointer so that the player can choose another checker.
        clickAt(window->checkers[7], QPoint(10, 10));
        QVERIFY(!engine->animation().moveAnimating);
        QVERIFY(engine->dice().dieAttached);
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
        engine->setGameMode(GameMode::Tabla);
        engine->startSession();
        window->render();
        // Makes sure that a throw is due; otherwise the click could be ignored for a good reason
        // and the failure below would mislead.
        QCOMPARE(engine->turnState(), TurnState::Throw);
        QTest::mouseClick(left ? window->dieLeft : window->dieRight, Qt::LeftButton);
        QVERIFY(engine->animation().diceRolling);
        QVERIFY(window->tickTimer->isActive());
    }

    void resignButtonAsksFirst_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("resigned");
        QTest::newRow("Yes gives the game up") << QMessageBox::Yes << true;
        QTest::newRow("No plays on") << QMessageBox::No << false;
    }

    void resignButtonAsksFirst()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, resigned);
        carryFive();
        window->render();
        // Whatever carryFive() left in the view, the button has to mirror it. Resigning is then
        // enabled explicitly, since a disabled button would not react to the click and no question
        // would come.
        QVERIFY(window->resignButton->isEnabled() == engine->view().resignEnabled);
        engine->setResignEnabled(true);
        window->render();
        QStringList asked;
        setMessageBoxHandler([&](QWidget *, const QString &text,
                                 QMessageBox::StandardButtons buttons) {
            asked << text;
            // The row's answer is given only to a question with exactly Yes and No. Any other set
            // of buttons gets NoButton, so the row that expects a resignation fails.
            return buttons == (QMessageBox::Yes | QMessageBox::No) ? answer : QMessageBox::NoButton;
        });
        QTest::mouseClick(window->resignButton, Qt::LeftButton);
        QCOMPARE(asked,
            QStringList { QStringLiteral(
                "Наистина ли искате да се откажете и да дадете марс на партньора?") });
        QCOMPARE(engine->turnState(), resigned ? TurnState::Lost : TurnState::Play);
        // A resignation is followed by the end-of-game period, in which the engine is either
        // shaking or showing that the game is over. Either will do; after No neither may be set.
        QCOMPARE(engine->animation().shaking || engine->animation().gameOverShowing, resigned);
    }

    // The question's box itself: No is the default, and Esc answers No.
    void escapeAnswersTheResignQuestionNo()
    {
        carryFive();
        engine->setResignEnabled(true);
        window->render();
        bool seen = false; // the box itself is gone once answered
        QMessageBox::StandardButton enter = QMessageBox::NoButton;
        // The real box blocks mouseClick() in an event loop of its own until it is answered. The
        // timer fires inside that loop, which is the one place where the test can still act on the
        // box.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Until the box is up there is no active modal widget to find. Once it has been
            // answered, seen keeps a later tick from sending a second Esc.
            if (!box || seen)
                return;
            seen = true;
            // Read before Esc is sent, because the default button can be asked for only while the
            // box exists.
            enter = box->standardButton(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Escape);
        });
        poll.start();
        QTest::mouseClick(window->resignButton, Qt::LeftButton);
        poll.stop();
        QVERIFY2(seen, "no question was shown");
        QCOMPARE(enter, QMessageBox::No);
        QCOMPARE(engine->turnState(), TurnState::Play);
        QVERIFY(window->resignButton->isEnabled());
    }

    // The game may end (or the turn pass) while the question is open: a late Yes gives up
    // nothing.
    void yesAfterTheButtonWentOffResignsNothing()
    {
        carryFive();
        engine->setResignEnabled(true);
        window->render();
        setMessageBoxHandler([&](QWidget *, const QString &, QMessageBox::StandardButtons) {
            // Withdraws the right to resign while the question is still open and then answers Yes.
            // The window has to look at the state again after the answer, not rely on what held
            // when the button was pressed.
            engine->setResignEnabled(false);
            return QMessageBox::Yes;
        });
        QTest::mouseClick(window->resignButton, Qt::LeftButton);
        QCOMPARE(engine->turnState(), TurnState::Play);
    }

    // A resignation through the button: once the end-of-game period is over and the next game
    // has begun, the result stays in view, over the board, with the score after it.
    void resultStaysAfterTheNextGameBegins()
    {
        carryFive();
        engine->setResignEnabled(true);
        window->render();
        setMessageBoxHandler([](QWidget *, const QString &, QMessageBox::StandardButtons) {
            return QMessageBox::Yes;
        });
        QVERIFY(!window->gameResultPanel->isVisible());
        QTest::mouseClick(window->resignButton, Qt::LeftButton);
        QCOMPARE(engine->turnState(), TurnState::Lost);
        // Not while the period runs: the hint says it then.
        QTest::qWait(200);
        QVERIFY(!window->gameResultPanel->isVisible());
        // The panel appears only after the end-of-game period has run on real timer ticks, so the
        // wait is long. It ends as soon as the panel is visible.
        QTRY_VERIFY_WITH_TIMEOUT(window->gameResultPanel->isVisible(), 10000);
        QCOMPARE(engine->turnState(), TurnState::Waiting); // the next game, the winner to throw
        QCOMPARE(window->gameResultHeadline->text(), QStringLiteral("Аз паднах с марс!"));
        // The resigned game counts as a mars: 2 points and one mars for the partner, so 0:0
        // becomes 0:2 with 0:1 in marses. The partner's total is still short of a week, and the
        // weeks stay 0:0.
        QCOMPARE(window->gameResultDetails->text(),
            QStringLiteral("Табла: 2 точки за партньора, аз се отказах.\n"
                           "Тази седмица: 0:2, марсове 0:1.\n"
                           "Седмици: 0:0, марсове 0:1."));
        QCOMPARE(window->result7Label->text(), QStringLiteral("0:2"));
        // It stays while the game goes on, and lies wholly over the board panel.
        QTest::qWait(500);
        QVERIFY(window->gameResultPanel->isVisible());
        QVERIFY(window->boardPanel->rect().contains(window->gameResultPanel->geometry()));
        // The rectangle around the details and the button must lie inside the panel, so neither is
        // clipped at an edge.
        QVERIFY(window->gameResultPanel->rect().contains(
            window->gameResultDetails->geometry().united(window->gameResultButton->geometry())));
    }

    // Which game was played, who won it, with a mars or not, and a week that it finished.
    void resultPanelSaysTheResultAndTheScore_data()
    {
        // All rows start from weeks 1:0 and no marses, set in the test itself. A game adds 1
        // point, or 2 with a mars, to the winner's side.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("won");
        QTest::addColumn<bool>("mars");
        QTest::addColumn<int>("myPoints"); // the week's points before the game
        QTest::addColumn<int>("partnerPoints");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("details");
        // Starts from 2:3 in the week; a win without a mars adds 1, hence 3:3.
        QTest::newRow("won, no mars")
            << int(GameMode::Tabla) << true << false << 2 << 3 << QStringLiteral("Аз победих!")
            << QStringLiteral("Табла: 1 точка за мен.\nТази седмица: 3:3, марсове 0:0.\n"
                              "Седмици: 1:0, марсове 0:0.");
        QTest::newRow("Gulbara won with a mars")
            << int(GameMode::Gulbara) << true << true << 0 << 0
            << QStringLiteral("Аз победих с марс!")
            << QStringLiteral("Гюлбаара: 2 точки за мен.\nТази седмица: 2:0, марсове 1:0.\n"
                              "Седмици: 1:0, марсове 1:0.");
        QTest::newRow("lost, no mars")
            << int(GameMode::Tapa) << false << false << 1 << 0 << QStringLiteral("Аз паднах!")
            << QStringLiteral("Тапа: 1 точка за партньора.\nТази седмица: 1:1, марсове 0:0.\n"
                              "Седмици: 1:0, марсове 0:0.");
        // 5 + 2 = 7 finishes the week, so the panel names its winner in place of the week's
        // points, and the weeks go from 1:0 to 2:0.
        QTest::newRow("the game wins this player the week")
            << int(GameMode::Chelebi) << true << true << 5 << 6
            << QStringLiteral("Аз победих с марс!")
            << QStringLiteral("Челеби: 2 точки за мен.\nСедмицата е моя!\n"
                              "Седмици: 2:0, марсове 1:0.");
        // 6 + 1 = 7 finishes the week for the other side: a single point is enough here, and the
        // weeks go from 1:0 to 1:1.
        QTest::newRow("the game wins the partner the week")
            << int(GameMode::Tabla) << false << false << 4 << 6 << QStringLiteral("Аз паднах!")
            << QStringLiteral("Табла: 1 точка за партньора.\nСедмицата е на партньора.\n"
                              "Седмици: 1:1, марсове 0:0.");
    }

    void resultPanelSaysTheResultAndTheScore()
    {
        QFETCH(int, mode);
        QFETCH(bool, won);
        QFETCH(bool, mars);
        QFETCH(int, myPoints);
        QFETCH(int, partnerPoints);
        QFETCH(QString, headline);
        QFETCH(QString, details);
        engine->setGameMode(GameMode(mode));
        engine->startSession();
        // Fields not set here keep their defaults, which is why the expected texts count marses
        // from 0:0. The score is restored after the session has started and before the game that
        // is to be added to it.
        model::Score before;
        before.myWeeks = 1;
        before.myWeekPoints = quint8(myPoints);
        before.partnerWeekPoints = quint8(partnerPoints);
        engine->restoreScore(before);
        // The winner has borne off all fifteen; the loser one checker, or none for a mars.
        model::Position end = model::Position::empty(GameMode(mode));
        const model::Side winner = won ? model::Side::Mine : model::Side::Partner;
        const model::Side loser = won ? model::Side::Partner : model::Side::Mine;
        // The push is itself verified, so a position that could not be built stops the test before
        // a misleading comparison of texts.
        QVERIFY(end.push(won ? MyTray : PartnerTray, winner, 15));
        if (!mars)
            QVERIFY(end.push(won ? PartnerTray : MyTray, loser, 1));
        engine->setPosition(end);
        engine->restoreTurnState(won ? TurnState::Won : TurnState::Lost);
        // Going straight to the next game skips the timed end-of-game period. The result is worked
        // out from the trays and the turn state set above, so those have to be in place first.
        engine->startNextGame();
        window->render();
        QVERIFY(window->gameResultPanel->isVisible());
        QCOMPARE(window->gameResultHeadline->text(), headline);
        QCOMPARE(window->gameResultDetails->text(), details);
        // Whole over the board at the window's smallest size too, every line inside it.
        window->resize(GameWindow::MinimumSize);
        QTRY_COMPARE(window->size(), GameWindow::MinimumSize);
        QVERIFY(window->boardPanel->rect().contains(window->gameResultPanel->geometry()));
        QLabel *lines = window->gameResultDetails;
        // The text is laid out again in the label's room with centring and wrapping. Lines that
        // need more height than there is stick out of the rectangle, and the check after it fails.
        const QRect needed = lines->fontMetrics().boundingRect(
            lines->contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, lines->text());
        QVERIFY(lines->contentsRect().contains(needed));
        QVERIFY(window->gameResultPanel->rect().contains(
            lines->geometry().united(window->gameResultButton->geometry())));
    }

    // The panel goes once the player has looked: its button, a click on it, Esc, or the
    // player's next click on the board or a die.
    void resultPanelGoesWhenThePlayerActs_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("its button") << QStringLiteral("button");
        QTest::newRow("a click on it") << QStringLiteral("panel");
        QTest::newRow("Esc") << QStringLiteral("escape");
        QTest::newRow("a click on the board") << QStringLiteral("board");
        QTest::newRow("a click on a die") << QStringLiteral("die");
    }

    void resultPanelGoesWhenThePlayerActs()
    {
        QFETCH(QString, action);
        engine->startSession();
        engine->clearBoard();
        // The ids 1 to 15 are the local player's checkers. With all of them in this player's tray
        // and the turn at Won, the next game begins with a result to show.
        QList<int> all;
        for (int id = 1; id <= 15; ++id)
            all << id;
        engine->setRowIds(MyTray, all);
        engine->restoreTurnState(TurnState::Won);
        engine->startNextGame(); // the winner throws first in the next game
        window->render();
        QVERIFY(window->gameResultPanel->isVisible());
        if (action == QLatin1String("button")) {
            QTest::mouseClick(window->gameResultButton, Qt::LeftButton);
        } else if (action == QLatin1String("panel")) {
            // The click lands on the text inside the panel, not on the panel's bare surface: what
            // lies in the panel must not swallow the click.
            QTest::mouseClick(window->gameResultDetails, Qt::LeftButton);
        } else if (action == QLatin1String("escape")) {
            // Esc goes to a control in the status bar, not to the panel, because the panel need
            // not have the focus for Esc to dismiss it.
            QTest::keyClick(window->autoAttachBox, Qt::Key_Escape);
        } else if (action == QLatin1String("board")) {
            clickAt(window->boardView, QPoint(20, 20));
        } else {
            // A click on a hidden die would prove nothing. The winner is to throw in the new game,
            // so the die is on show, and the one click must both dismiss the panel and throw.
            QVERIFY(window->dieLeft->isVisible());
            QTest::mouseClick(window->dieLeft, Qt::LeftButton);
            QVERIFY(engine->animation().diceRolling); // the click still throws
        }
        QVERIFY(!window->gameResultPanel->isVisible());
        // A render does not bring back a result already seen.
        window->render();
        QVERIFY(!window->gameResultPanel->isVisible());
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
        QSignalSpy helpSpy(window.get(), &GameWindow::helpRequested);
        QSignalSpy chatSpy(window.get(), &GameWindow::chatRequested);
        KeySpy keys;
        // The spy sits on the control that gets the key. It shows that the key arrives there even
        // though the window also reacts to it with a signal.
        window->autoAttachBox->installEventFilter(&keys);
        QTest::keyClick(window->autoAttachBox, Qt::Key(key));
        // One key press may be announced more than once, so at least one signal is asked for. The
        // other key's signal must not come at all.
        QVERIFY(helpSpy.size() >= (help ? 1 : 0));
        QCOMPARE(helpSpy.isEmpty(), !help);
        QCOMPARE(chatSpy.isEmpty(), help);
        // The focused control still received the key.
        QCOMPARE(keys.keys, QList<int> { key });
        window->autoAttachBox->removeEventFilter(&keys);
    }

    void otherKeysAskForNothing()
    {
        QSignalSpy helpSpy(window.get(), &GameWindow::helpRequested);
        QSignalSpy chatSpy(window.get(), &GameWindow::chatRequested);
        QTest::keyClick(window->autoAttachBox, Qt::Key_F3);
        QTest::keyClick(window->autoAttachBox, Qt::Key_A);
        QVERIFY(helpSpy.isEmpty());
        QVERIFY(chatSpy.isEmpty());
    }

    void startButtonAsksForTheControlWindow()
    {
        QSignalSpy spy(window.get(), &GameWindow::controlRequested);
        QTest::mouseClick(window->connectButton, Qt::LeftButton);
        QCOMPARE(spy.size(), 1);
    }

    void closeAnsweredNoKeepsTheWindow()
    {
        QStringList asked;
        setMessageBoxHandler(
            [&](QWidget *, const QString &text, QMessageBox::StandardButtons buttons) {
                // Collects each question's text, so the comparison after the close also proves
                // that there was exactly one question.
                asked << text;
                // QCOMPARE returns without a value when it fails, which does not compile in a
                // handler that returns a button. The inner lambda returns nothing, so the macro
                // can be used there; a failure is recorded and the handler still answers No.
                [&] { QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No); }();
                return QMessageBox::No;
            });
        QSignalSpy spy(window.get(), &GameWindow::closeConfirmed);
        // The timer is set going first, so that its still running afterwards shows that the
        // refused close left the game alone.
        engine->switchTimer(true);
        // close() returns false when the window ignores the close event, which is how the answer
        // No reaches the caller.
        QVERIFY(!window->close());
        // The question says what is lost: the score lives only while the program runs.
        QCOMPARE(asked,
            QStringList { QStringLiteral("Наистина ли искате да приключите играта?\n"
                                         "Резултатът от седмиците и марсовете ще се изгуби.") });
        QVERIFY(window->isVisible());
        QVERIFY(window->tickTimer->isActive());
        QVERIFY(spy.isEmpty());
    }

    void closeAnsweredYesStopsTheTimerAndDropsTheQueue()
    {
        setMessageBoxHandler([](QWidget *, const QString &, QMessageBox::StandardButtons) {
            return QMessageBox::Yes;
        });
        QSignalSpy spy(window.get(), &GameWindow::closeConfirmed);
        engine->switchTimer(true);
        PartnerEvent thrown;
        thrown.kind = PartnerEventKind::Throw;
        thrown.left = 4;
        thrown.right = 2;
        // A partner's throw is left waiting in the queue, and the next check confirms it. The
        // event loop does not run before the close, so no tick can take the event, and an empty
        // queue afterwards means it was dropped.
        engine->pushEvent(thrown);
        QVERIFY(!engine->eventQueue().empty());
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        // Both ends are checked: the window's timer has stopped, and the engine no longer counts
        // its timer as enabled. If the two disagreed, the engine would rely on ticks that never
        // come.
        QVERIFY(!window->tickTimer->isActive());
        QVERIFY(!engine->timerEnabled());
        QVERIFY(engine->eventQueue().empty());
        QCOMPARE(spy.size(), 1);
    }

    // On the way out the application closes every window once more; the player, who has
    // already said Yes, is not asked a second time.
    void confirmedCloseIsNotAskedAgain()
    {
        int asked = 0;
        setMessageBoxHandler([&](QWidget *, const QString &, QMessageBox::StandardButtons) {
            ++asked;
            return QMessageBox::Yes;
        });
        QVERIFY(window->close());
        // Shown again so that the second close() acts on a visible window, as the first did. The
        // window remembers the earlier Yes, and the count of questions stays at 1.
        window->show();
        QVERIFY(window->close());
        QCOMPARE(asked, 1);
    }
};

QTEST_MAIN(TestGameWindow)
#include "tst_gamewindow.moc"
