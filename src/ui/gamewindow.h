// The game window: score bar, the board panel with its checkers and dice, and the status bar.
// It renders Engine::View and forwards pointer and key events to the engine; its
// tickTimer only calls Engine::tick.
#pragma once

#include "engine/engine.h"

#include <QImage>
#include <QMargins>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QPainter;
class QPushButton;
class QTimer;

namespace tabla {

// One image control of the board panel (the board, a checker or a die). It shows its picture
// at its logical size and reports pointer moves (in its own coordinates) and clicks.
class PieceWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PieceWidget(QWidget *parent = nullptr);

    // Shows picture; with transparentCorner the colour of its bottom-left pixel is not drawn.
    void setPicture(const QImage &picture, bool transparentCorner);
    const QImage &picture() const { return m_picture; }
    // Shows what `paint` paints (opaque, in the widget's logical pixels) instead of a picture;
    // painted again whenever `version` changes.
    void setDrawing(quint64 version, std::function<void(QPainter &)> paint);
    // A mark of the hint over the picture: the number (1..4) of a move of the play the hint
    // shows, on the checker the move takes (Moves) or where it lands (Lands); 0 for none.
    enum class Mark : quint8 { Moves, Lands };
    void setMark(int number, Mark kind = Mark::Moves);
    int mark() const { return m_mark; }
    Mark markKind() const { return m_markKind; }

signals:
    void mouseMoved(QPoint at);
    // The left button went down and came up over the image.
    void clicked();
    // The left button went down on the image; it came up away from it (no click).
    void pressed();
    void releasedAway();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void drawIndexed(QPainter &painter, const QRect &rect);

    qint64 m_pictureKey = 0;
    QImage m_picture; // shares the engine's picture unless its background was cut out
    std::function<void(QPainter &)> m_drawing; // when set, shown instead of m_picture
    quint64 m_drawingVersion = 0;
    bool m_pressed = false;
    int m_mark = 0;
    Mark m_markKind = Mark::Moves;
};

class GameWindow : public QWidget
{
    Q_OBJECT
public:
    // The tick period. Every duration of the game is a count of ticks, and the animations were
    // designed for the tick of a desktop timer that fires about every 15.6 ms: a move (21
    // ticks) then lasts about a third of a second and the hint blinks about twice a second.
    // A 1 ms Qt timer on Linux really fires every millisecond and would make moves invisible,
    // so the timer runs at 16 ms.
    static constexpr int TickMilliseconds = 16;
    // The window's default (and smallest) client size: the designed 491 x 498 and, under
    // the status bar, the info line. Larger sizes scale the board.
    static constexpr int InfoBarHeight = 18;
    static constexpr QSize DefaultSize { 491, 498 + InfoBarHeight };
    // On a screen too low for the default size the window may be lower: the board then
    // shrinks, keeping its proportions, down to a board this high (its checkers are then
    // about 26 pixels across), and the bars keep their size.
    static constexpr int MinimumBoardHeight = 300;
    static constexpr QSize MinimumSize { 491, DefaultSize.height() - 449 + MinimumBoardHeight };

    explicit GameWindow(Engine &engine, QWidget *parent = nullptr);
    ~GameWindow() override;

    Engine &engine() { return m_engine; }

    // The board's size in a board panel with this room (its size less the 2 and 3 pixels of
    // its bevel): all the room from the default size up, else the board's proportions.
    static QSize boardSizeFor(QSize room);

    // Brings every control in line with Engine::View.
    void render();
    // The tickTimer on or off (the engine's host asks for it).
    void setTimerActive(bool on);

    // Controls, named by their role; each one's objectName is its member's name (the
    // checkers: checker1..checker30).
    QFrame *scoreBar = nullptr;
    QLabel *weeksCaption = nullptr;
    QLabel *resultLabel = nullptr;
    QLabel *marsCaption = nullptr;
    QLabel *marsLabel = nullptr;
    QFrame *thisWeekSeparator = nullptr;
    QLabel *thisWeekCaption = nullptr;
    QLabel *result7Label = nullptr;
    QLabel *thisWeekMarsCaption = nullptr;
    QLabel *mars7Label = nullptr;
    QFrame *connectSeparator = nullptr;
    QPushButton *connectButton = nullptr;
    QLabel *readyLabel = nullptr;
    QFrame *bodyPanel = nullptr;
    QFrame *statusBar = nullptr;
    QLabel *gameNameLabel = nullptr;
    QFrame *autoAttachSeparator = nullptr;
    QLabel *autoAttachCaption = nullptr;
    QCheckBox *autoAttachBox = nullptr;
    QFrame *hintSeparator = nullptr;
    QLabel *hintLabel = nullptr;
    QFrame *resignSeparator = nullptr;
    QPushButton *resignButton = nullptr;
    // The info line under the status bar: the colour played, the partner, the pips.
    QFrame *infoBar = nullptr;
    QLabel *sideLabel = nullptr;
    QLabel *partnerLabel = nullptr;
    QLabel *pipLabel = nullptr;
    QFrame *boardPanel = nullptr;
    PieceWidget *boardView = nullptr;
    PieceWidget *dieRight = nullptr;
    std::array<PieceWidget *, CheckerIdCount + 1> checkers {}; // checker1..checker30 at [1..30]
    PieceWidget *dieLeft = nullptr;
    PieceWidget *phantomDie = nullptr;
    // The result of the game scored last, over the middle of the board: it stays after the
    // next game has begun, until the player clicks it, its button or the board, a die or a
    // checker, or presses Esc. The engine's timing goes on meanwhile.
    QFrame *gameResultPanel = nullptr;
    QLabel *gameResultHeadline = nullptr;
    QLabel *gameResultDetails = nullptr;
    QPushButton *gameResultButton = nullptr;
    // Where the moves of the hint's play land (View::hintTargets), made as needed; those past
    // the hint's moves are hidden.
    std::vector<PieceWidget *> hintTargets;
    QTimer *tickTimer = nullptr;

signals:
    void helpRequested(); // F1
    void chatRequested(); // F2
    void playHintRequested(); // F3
    void controlRequested(); // connectButton
    void closeConfirmed(); // the user closed the window and said Yes

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void buildInfoBar();
    void renderInfoBar(const View &view);
    void buildBoardPanel();
    void buildGameResultPanel();
    // Shows the panel when the engine has scored a game since it was last shown.
    void renderGameResult(const View &view);
    void placeGameResultPanel();
    void dismissGameResult();
    // The hint in its label, made to fit (narrower or smaller type, or two lines).
    void showHint(const QString &text);
    // The places where the moves of the hint's play land.
    void renderHintTargets(const View &view);
    void tick();
    void resign();
    // Runs an engine call made by a handler of this window and shows its result at once.
    template <typename F> void engineCall(F &&call)
    {
        call();
        render();
    }

    Engine &m_engine;
    bool m_closeConfirmed = false;
    bool m_shownOnce = false;
    quint32 m_gameResultShown = 0; // GameResult::number of the result the panel shows
    bool m_sessionRendered = false; // whether the last render showed a running session
};

// The Qt cursor shape of an engine cursor.
Qt::CursorShape cursorShape(Cursor cursor);

// Where a window may stand --------------------------------------------------------------
// The outer rectangle (frame included) a window of outer rectangle `frame` takes so that it
// lies wholly inside `available`: first made smaller where it is larger than the area, though
// never below `minimum` (outer size too), then moved by as little as it takes. A window that
// cannot fit even at its minimum keeps its top-left corner (and so its title bar) on the area.
QRect fitIntoArea(const QRect &frame, const QRect &available, const QSize &minimum);

// The frame a window manager puts around a window that has none yet (before it is first
// shown): a title bar and thin borders, on the generous side.
inline constexpr QMargins AssumedFrame { 8, 32, 8, 8 };

// Moves (and where it must, shrinks) a top-level window so that it opens, or stays, wholly
// on the available area of the screen it stands on (the screen under its centre, else the
// one under its title bar, else the nearest one). Its frame is the one the window manager gave it
// once shown, AssumedFrame before. A maximised or full-screen window is left to the window manager.
void keepOnScreen(QWidget *window);

} // namespace tabla
