// The game engine of one running copy: board, rules, dice and turns, scoring, the tick,
// board geometry and piece pictures, and the game protocol that feeds it.
//
// Everything the game keeps lives in one Engine object, so two copies can play each other
// in one process. The engine never touches a widget or a socket: what it shows is kept in
// `View` (a presentation state the windows render), and what it asks of the outside world
// (timer on/off, beeps, sending a record, link work, help window) goes through EngineHost.
#pragma once

#include "board.h"
#include "link/message.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRandomGenerator>
#include <QString>
#include <array>
#include <deque>
#include <functional>

namespace tabla {

// ---------------------------------------------------------------------------------------
// What the engine asks of the outside world. Every method has a harmless default, so a
// test host overrides only what it looks at.
class EngineHost
{
public:
    virtual ~EngineHost() = default;

    // The game window's ExecutionTimer; the engine calls this only when the state changes.
    virtual void setTimerActive(bool) { }
    // The platform's simple beep.
    virtual void beep() { }
    // Something in Engine::View changed; the windows repaint from it.
    virtual void presentationChanged() { }
    // SendMessage: encode and write the record on the outgoing connection.
    virtual void sendRecord(const TGameMessage &) { }
    // Tick step 1: open the help window.
    virtual void showHelp() { }
    // Tick step 2: close the most recently accepted incoming connection.
    virtual void closeNewestIncoming() { }
    // Tick step 3: the link's EndSession.
    virtual void endSession() { }
    // Remember the partner in the address book (RememberPartner), under the remote address
    // of the outgoing connection; the link supplies that address once the connection is open.
    virtual void rememberPartner(const QString & /*name*/) { }
    // The text of the control window's name field.
    virtual QString myName() { return QStringLiteral("NoName"); }
    // The chat window's ShowPartnerLine.
    virtual void showPartnerLine(const QString &) { }
    // Keyboard focus to the AutoAttach check box.
    virtual void focusAutoAttach() { }
    // The chat button and the chat input line follow the session.
    virtual void setChatEnabled(bool) { }
};

// ---------------------------------------------------------------------------------------
// Presentation state.

enum TCursor : quint8 { crDefault, crHand, crSizeAll };
enum TReadyColor : quint8 { rcNavy, rcRed, rcYellow, rcBlack };

struct ImageState
{
    int Left = 0; // position in the board panel
    int Top = 0;
    bool Visible = true;
    QImage Picture; // null until painted
    int Tag = 0;
    TCursor Cursor = crDefault;
};

struct TView
{
    QImage TableImage; // the painted board
    QPoint TablePos { 3, 1 }; // TableImage's place in the board panel
    std::array<ImageState, CheckerIdCount + 1> Checker; // p1..p30 at [1..30]; [0] unused
    ImageState DieLeft;
    ImageState DieRight;
    ImageState PhantomDie;
    TCursor BoardCursor = crDefault;

    QString Caption = QStringLiteral("Коврин F1 - Помощ, F2 - Чат");
    QString HintText = QStringLiteral("Команда");
    QColor HintColor = QColor(Qt::red);
    QString GameNameLabel = QStringLiteral("Вид игра");
    QString ResultLabel = QStringLiteral("0:0");
    QString MarsLabel = QStringLiteral("0:0");
    QString Result7Label = QStringLiteral("0:0");
    QString Mars7Label = QStringLiteral("0:0");
    QString ResignCaption = QStringLiteral("Отказвам се с марс");
    bool ResignEnabled = false;
    TReadyColor ReadyColor = rcNavy;

    // Control window (driven by the link).
    QString ConnectCaption = QStringLiteral("Включи се");
    bool ConnectEnabled = true;
    QString PortLabel = QStringLiteral("Port 40000");
    QString MyIP;
};

// ---------------------------------------------------------------------------------------
// Turn flow types.

enum TTurnState : quint8 { tsWaiting, tsThrow, tsPlay, tsFinishDouble, tsWon, tsLost };
enum TSelectMode : quint8 { sdLeft = 0, sdRight = 1, sdAuto = 2, sdPartnerMove = 3 };
enum TEventKind : quint8 {
    evFirstThrow = 0,
    evThrow = 1,
    evMove = 2,
    evHandOver = 3,
    evTurnPassed = 4
};

struct TRemoteEvent
{
    TEventKind Kind = evFirstThrow;
    quint8 Die = 0;
    quint8 Count = 0;
    bool LeftUsed = false;
    bool RightUsed = false;
    bool LeftSelected = false;
    bool RightSelected = false;
    quint8 Value1 = 0;
    quint8 Value2 = 0;
    bool operator==(const TRemoteEvent &) const = default;
};

// Link flags, one set per copy; the connection code reads and writes them.
struct TLinkState
{
    int ListenPort = 40000;
    bool SecondInstance = false;
    bool Initiator = false;
    bool LocalHangUp = false;
    bool LinkClosed = false;
    bool DisconnectPending = false;
    bool RejectPending = false;
    bool ExtraClientClosing = false;
    qint32 IncomingCount = 0;
};

// The game names of the control window's list, in its order.
extern const std::array<QString, 6> GameNames;
// The short label of a mode: "Табла", "Гюлбаара", "Тапа", "Челеби".
QString ShortLabel(TGameMode mode);
// The mode an agreed game name selects; false when the name is not one of the six.
bool ModeFromGameName(const QByteArray &gameName, TGameMode &mode);

// ---------------------------------------------------------------------------------------

class Engine
{
public:
    explicit Engine(EngineHost *host = nullptr);
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    void setHost(EngineHost *host);
    EngineHost &host() { return *m_host; }

    // Randomness. Random(n) is uniform in 0..n-1 (animations, random faces, the shake);
    // RollDie() gives one die value 1..6 for a throw. Tests replace either.
    std::function<int(int)> Random;
    std::function<int()> RollDie;
    void ReseedRandom();

    // Board model and starting positions --------------------------------------------
    std::array<TBoardRow, RowCount + 1> Board {}; // rows 1..28; [0] unused
    TGameMode GameMode = gmTabla;

    int TopChecker(int row) const;
    int CheckerCount(int row) const;
    int RowOfChecker(int id) const;
    void SetupBoard();
    static int TargetRow(int from, int die);
    int MapPartnerFrom(int row) const;
    int MapPartnerTo(int row) const;
    // Every id 1..30 on exactly one row (when laid out), rows contiguous from slot 1,
    // ids of the trays and bars on the right side. Empty string when sound.
    QString CheckBoardInvariants() const;

    // Move legality (local player only) ---------------------------------------------
    bool CanMove(int row, int die) const;
    bool CanEnter(int die) const;
    bool CanBearOff(int row, int die) const;
    bool IsPlayable(int die) const;

    // Board geometry and painting ---------------------------------------------------
    qint32 BoardMargin = 10;
    qint32 PointUnit = 0;
    qint32 PointWidth = 0;
    int BoardWidth = 489; // W, the board image's size
    int BoardHeight = 449; // H
    QColor ButtonFace = QColor(0xF0, 0xF0, 0xF0); // the platform's button-face colour
    // Device pixels per logical pixel of the board and piece pictures (the screen's scale).
    // Geometry stays in logical pixels; on a 2x screen the pictures carry twice the pixels
    // and are drawn crisp at their logical size.
    qreal PixelRatio = 1.0;

    void DrawBoard(int width = 489, int height = 449);
    int RowAt(int x, int y) const;

    // Checker and dice images ---------------------------------------------------------
    TView View;
    void CreateCheckers();
    void DrawDie(ImageState &image, int value, bool active);
    void ShowDice(int left, int right);
    void LayoutRow(int row);
    // The board panel as the window shows it: TableImage at TablePos, then the visible
    // images in their fixed z-order (DieRight, p1..p30, DieLeft, PhantomDie).
    QImage RenderPanel(int width = 491, int height = 452) const;

    // Dice and turn flow ----------------------------------------------------------------
    TTurnState TurnState = tsWaiting;
    bool FirstThrowPhase = true;
    bool MyFirstThrown = false;
    bool PartnerFirstThrown = false;
    bool FirstTurn = true;
    bool ReadyForEvent = false;
    bool SessionActive = false;

    qint32 LeftValue = 0;
    qint32 RightValue = 0;
    bool IsDouble = false;
    bool LeftUsed = false;
    bool RightUsed = false;
    bool LeftPlayable = false;
    bool RightPlayable = false;
    bool LeftSelected = false;
    bool RightSelected = false;
    qint32 SelectedValue = 0;
    bool DieAttached = false;
    bool AutoSelect = false;
    bool AutoAttachChecked = true; // the game window's AutoAttach check box
    quint8 MovesPlayed = 0;
    qint32 PartnerLeft = 0;
    qint32 PartnerRight = 0;
    qint32 PartnerMoveDie = 0;
    qint32 DoubleValue = 0;
    std::array<bool, 4> DoubleSnapshot {}; // LeftUsed, RightUsed, LeftSelected, RightSelected

    qint32 ClickedRow = 0;
    qint32 MoveFrom = 0;
    qint32 MoveTo = 0;
    bool MoveIsMine = false;
    // The die the running own move books, fixed when the move starts. A die chosen while the
    // move is shown is for the next move and never changes this one's booking.
    bool MoveUsesLeft = false;
    bool MoveUsesRight = false;

    qint32 LeftDieX = 0, LeftDieY = 0, RightDieX = 0, RightDieY = 0;
    qint32 LeftDirX = 0, LeftDirY = 0, RightDirX = 0, RightDirY = 0;

    void StartSession();
    void ThrowDice();
    void CompareFirstThrows();
    void StartPartnerRoll();
    void SelectDie(quint8 mode);
    void HidePhantomDie();
    void StartMyMove();
    void StartPartnerMove(int from, int to);
    void ApplyMove();
    void AfterMyMove();
    void PassTurn();
    void HandOverDouble();
    void ShowHint(const QString &text);
    void ClearHint();
    void ProcessEvent();
    void DieLeftClick();
    void DieRightClick();

    // Pointer handling of the game window (positions in board image coordinates) ----
    qint32 PointerX = 0;
    qint32 PointerY = 0;
    qint32 RowUnderPointer = 0;
    void TableImageMouseMove(int x, int y);
    void CheckerMouseMove(int id, int x, int y); // p1MouseMove; x, y inside the image
    void DieMouseMove(ImageState &die); // DieLeftMouseMove
    void TableImageClick();
    void AutoAttachClick(bool checked);

    // Game end, resignation and scoring ---------------------------------------------
    quint8 MyWeeks = 0, PartnerWeeks = 0;
    quint8 MyMars = 0, PartnerMars = 0;
    quint8 MyWeekPoints = 0, PartnerWeekPoints = 0;
    quint8 MyWeekMars = 0, PartnerWeekMars = 0;

    void EndGame(bool won);
    void FinishGame(bool won);
    void StartNextGame();
    void ThrowTableButtonClick();

    // The tick ------------------------------------------------------------------------
    bool DiceRolling = false;
    quint8 RollTick = 0;
    bool RollIsMine = false;
    bool MoveAnimating = false;
    quint8 MoveStep = 0;
    bool HintBlinking = false;
    quint8 HintTick = 0;
    bool GameOverShowing = false;
    quint8 GameOverTick = 0;
    bool Shaking = false;
    quint8 ShakeTick = 0;
    bool ShowHelpPending = false;
    bool TimerEnabled = false;

    void ExecutionTimerTimer();
    void SwitchTimer(bool on);
    // Session end (called by the link's EndSession): drop running animations, the
    // end-of-game period and the shake so nothing of the old game reaches the next board.
    void DiscardAnimations();

    // Game protocol and partner events ---------------------------------------------------
    QByteArray GameName; // the agreed game name, raw Windows-1251, at most 30 bytes
    QByteArray PartnerName; // raw Windows-1251, as received
    TLinkState Link;
    std::deque<TRemoteEvent> EventQueue;
    // A partner's whole turn queues a few dozen events at most (a doubles sequence of
    // Gulbara with its throw and hand-over); a peer that sends far more is flooding, and what
    // lies beyond this bound is dropped so the queue cannot grow without end.
    static constexpr size_t MaxQueuedEvents = 1024;
    bool EventsPending = false;
    // The winner's "s" and the loser's own StartNextGame can come in either order. An "s"
    // that came first (NewGameReceived) has already dropped the old game's events, so that
    // StartNextGame keeps the queue: it holds the winner's new game. A StartNextGame that
    // came first (NewGameAwaited) cleared the queue itself; the "s" then only drops what was
    // queued before it. An "s" that finds the old game still being played back here keeps
    // the first OldGameEvents events (the winner's last moves) to be played before it.
    bool NewGameReceived = false;
    bool NewGameAwaited = false;
    quint32 OldGameEvents = 0;
    // A "t" for the winner's new game that came before this copy had finished the last one:
    // the last game is finished first, and the resignation is taken on the following tick.
    bool NewGameResigned = false;
    // The local player resigned the game that is ending. When both players resign at the
    // same moment each copy first takes its own resignation; the initiator's then stands on
    // both copies, so exactly one side wins.
    bool MyResignation = false;
    // The partner resigned the game that is ending. A second "t" before this copy has set up
    // the next game can only give up that next game, which the partner's copy has begun.
    bool PartnerResignation = false;

    void SendMessage(const TGameMessage &record);
    void SendThrow();
    void SendMove();
    void SendTurnPassed();
    void SendHandOver();
    void SendNewGame();
    void SendResign();
    void SendHandshake(const QString &gameName, const QString &myName);
    void SendChat(const QString &line);
    // Acts on one received record. Digits, rows and dice are checked here, where the
    // partner's values enter; a record that fails the check changes nothing.
    void HandleMessage(const TGameMessage &record);
    void PushEvent(const TRemoteEvent &event);
    bool PopEvent(TRemoteEvent &event);
    void ClearEvents();

private:
    void changed();
    EngineHost *m_host;
    QRandomGenerator m_rng;
};

} // namespace tabla
