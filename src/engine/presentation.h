// What one running copy shows: the state of the board panel and the status line that the
// windows render (View), what the tick animates, the pointer over the board and the board's
// measures. The engine fills these; nothing here decides a rule.
#pragma once

#include "board.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <array>

namespace tabla {

enum class Cursor : quint8 { Default, Hand, SizeAll };
enum class ReadyColor : quint8 { Navy, Red, Yellow, Black };

struct ImageState
{
    int left = 0; // position in the board panel
    int top = 0;
    bool visible = true;
    QImage picture; // null until painted
    int tag = 0;
    Cursor cursor = Cursor::Default;
};

// The last game this copy scored, for the window that keeps its result in view after the next
// game has begun. Only the engine's own record of it: the words are the window's.
struct GameResult
{
    quint32 number = 0; // games scored since the program started; 0 before the first
    GameMode mode = GameMode::Tabla; // the game that was played
    bool won = false;
    bool mars = false; // the loser had borne off nothing: two points
    bool resigned = false; // the loser gave the game up
    bool operator==(const GameResult &) const = default;
};

// Where one move of the play the hint shows lands: its number in the play (1..4) and the top
// left of the place its checker will lie in, in the board panel.
struct HintTarget
{
    QPoint place;
    int number = 0;
    bool operator==(const HintTarget &) const = default;
};

struct View
{
    // The painted board; null before drawBoard, and with the compact board wherever
    // Engine::paintBoard paints it exactly where it is shown (see setCompactBoard).
    QImage tableImage;
    QSize tableSize; // the board's size in logical pixels; empty before drawBoard
    quint64 tableVersion = 0; // changes whenever the board's pixels may have changed
    QPoint tablePos { 3, 1 }; // the board's place in the board panel
    std::array<ImageState, CheckerIdCount + 1> checker; // p1..p30 at [1..30]; [0] unused
    ImageState dieLeft;
    ImageState dieRight;
    ImageState phantomDie;
    Cursor boardCursor = Cursor::Default;

    QString caption = IdleCaption;
    QString hintText = QStringLiteral("Команда");
    QColor hintColor = QColor(Qt::red);
    // The checkers the hint's play moves, by id (as `checker`): the number (1..4) of the first
    // of its moves that takes the checker, 0 for none; and where each move lands. Both empty
    // unless the hint shows a play, and emptied when the board changes.
    std::array<quint8, CheckerIdCount + 1> hintMark {};
    QList<HintTarget> hintTargets;
    QString gameNameLabel = QStringLiteral("Вид игра");
    QString resultLabel = QStringLiteral("0:0");
    QString marsLabel = QStringLiteral("0:0");
    QString result7Label = QStringLiteral("0:0");
    QString mars7Label = QStringLiteral("0:0");
    QString resignCaption = QStringLiteral("Отказвам се с марс");
    bool resignEnabled = false;
    ReadyColor readyColor = ReadyColor::Navy;
    // The status line under the board, which a shortened caption cannot hide: the colour this
    // player plays ("бели" or "черни"), the partner's name (partner text: shown as plain
    // text), and the pips both sides still have to travel ("Пипс: 167 : 167", own first).
    // All three are empty outside a session.
    QString sideLabel;
    QString partnerLabel;
    QString pipLabel;
    // The game scored last; the score after it is Engine::score().
    GameResult lastResult;

    // The caption before any session, and again once a session has ended.
    static const QString IdleCaption;
    // The hint once a session has ended.
    static const QString SessionEndedHint;
};

// What the tick animates: the throw, the move, the blinking hint, the end-of-game period and
// the shake after a resignation; each runs for a fixed number of ticks.
struct Animation
{
    qint32 moveFrom = 0;
    qint32 moveTo = 0;
    bool moveIsMine = false;
    qint32 leftDieX = 0, leftDieY = 0, rightDieX = 0, rightDieY = 0;
    qint32 leftDirX = 0, leftDirY = 0, rightDirX = 0, rightDirY = 0;
    bool diceRolling = false;
    quint8 rollTick = 0;
    bool rollIsMine = false;
    // A local throw whose landing tick came before the partner's secret: it lands the moment
    // the secret comes, not a tick later.
    bool rollOverdue = false;
    bool moveAnimating = false;
    quint8 moveStep = 0;
    // The game has made the move being shown and its checker picture has not changed rows yet
    // (it does on step 10).
    bool pictureBehind = false;
    bool hintBlinking = false;
    quint8 hintTick = 0;
    bool gameOverShowing = false;
    quint8 gameOverTick = 0;
    bool shaking = false;
    quint8 shakeTick = 0;
    // A smooth move: the checker slides from where it stood to where it will lie, over the
    // steps before it changes rows.
    qint32 slideId = 0;
    QPoint slideFrom;
    QPoint slideTo;
};

// The pointer over the board, in board image coordinates.
struct PointerState
{
    qint32 clickedRow = 0;
    qint32 pointerX = 0;
    qint32 pointerY = 0;
    qint32 rowUnderPointer = 0;
};

// The board's size and the measures of its points, set by drawBoard.
struct BoardGeometry
{
    qint32 boardMargin = 10;
    qint32 pointUnit = 0;
    qint32 pointWidth = 0;
    int boardWidth = 489; // W, the board image's size
    int boardHeight = 449; // H
    QColor buttonFace = QColor(0xF0, 0xF0, 0xF0); // the platform's button-face colour
    // Device pixels per logical pixel of the board and piece pictures (the screen's scale).
    // Geometry stays in logical pixels; on a 2x screen the pictures carry twice the pixels
    // and are drawn crisp at their logical size.
    qreal pixelRatio = 1.0;
};

} // namespace tabla
