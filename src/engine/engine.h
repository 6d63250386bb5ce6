// The game engine of one running copy: board, dice and turns, scoring, the tick, board
// geometry and piece pictures, and the game protocol that feeds it. The game itself (its
// position, turn phase and score) is a Game (game.h); every rule is the game model's
// (model/rules.h, model/plays.h), asked about the game's position (position()), and each
// stage of a double ends through afterStage. The board of checker ids (board()) only says
// which picture shows which checker.
//
// Everything the game keeps lives in one Engine object, so two copies can play each other
// in one process. The engine never touches a widget or a socket: what it shows is kept in
// the presentation state (presentation.h: `View`, the animations) the windows render, and
// what it asks of the outside world (timer on/off, beeps, sending a record, link work, help
// window) goes through EngineHost. Moves of the local player come in as plays (play(), which
// a click on the board and the computer partner both use); the partner's records are judged
// by the Referee, which keeps the same TurnPhase in the order the records arrive. The
// session's records and positions are kept in order in history().
#pragma once

#include "board.h"
#include "fairdice.h"
#include "game.h"
#include "history.h"
#include "linkport.h"
#include "model/plays.h"
#include "model/score.h"
#include "phases.h"
#include "presentation.h"
#include "protocol/extension.h"
#include "protocol/record.h"
#include "protocol/records.h"
#include "protocol/resume.h"
#include "protocol/utf8text.h"
#include "referee.h"
#include "resumelog.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRandomGenerator>
#include <QSize>
#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace tabla {

// ---------------------------------------------------------------------------------------
// What the engine asks of the outside world. Every method has a harmless default, so a
// test host overrides only what it looks at.
class EngineHost
{
public:
    virtual ~EngineHost() = default;

    // The game window's tickTimer; the engine calls this only when the state changes.
    virtual void setTimerActive(bool) { }
    // The platform's simple beep.
    virtual void beep() { }
    // Something in Engine::View changed; the windows repaint from it.
    virtual void presentationChanged() { }
    // sendRecord: encode and write the record on the outgoing connection.
    virtual void sendRecord(const Record &) { }
    // Open the help window (the first tick after a first run asks for it).
    virtual void showHelp() { }
    // Close the most recently accepted incoming connection (an extra one, refused).
    virtual void closeNewestIncoming() { }
    // The link's EndSession, on the tick after the session end was asked for.
    virtual void endSession() { }
    // A session started: the link forgets an earlier hang-up and tear-down.
    virtual void sessionStarted() { }
    // Remember the partner in the address book (rememberPartner), under the remote address
    // of the outgoing connection; the link supplies that address once the connection is open.
    virtual void rememberPartner(const QString & /*name*/) { }
    // The text of the control window's name field.
    virtual QString myName() { return QStringLiteral("NoName"); }
    // The chat window's showPartnerLine.
    virtual void showPartnerLine(const QString &) { }
    // Letters of the local player's name or chat line reached the partner replaced (its copy
    // reads only Windows-1251): what became what. Once per session, the first time.
    virtual void showReplacedLetters(const QList<protocol::Replacement> &) { }
    // Keyboard focus to the autoAttachBox check box.
    virtual void focusAutoAttach() { }
    // The chat button and the chat input line follow the session.
    virtual void setChatEnabled(bool) { }
};

// ---------------------------------------------------------------------------------------
// Turn flow types.

enum class SelectMode : quint8 { Left = 0, Right = 1, Auto = 2, PartnerMove = 3 };
// What follows a local move: the game decides it when the move is made (bookMove), the engine
// carries it out when the move has been shown (releaseMove). Won: the last checker is borne
// off; StageWon: the model's afterStage ended the game with a stage of a double.
enum class MoveFollowUp : quint8 { GoOn, Won, PassTurn, HandOver, FinisherThrows, StageWon };
enum class PartnerEventKind : quint8 {
    FirstThrow = 0,
    Throw = 1,
    Move = 2,
    HandOver = 3,
    TurnPassed = 4,
    Digest = 5 // the partner's digest of the position after its turn (extension "digest1")
};

// One of the partner's records, checked and queued to be played back on this board. Only
// the fields of its kind are set.
struct PartnerEvent
{
    PartnerEventKind kind = PartnerEventKind::FirstThrow;
    // FirstThrow, Throw: the dice, the larger first.
    quint8 left = 0;
    quint8 right = 0;
    // Move: the rows in the partner's own numbering (as its copy sends them), and the die.
    quint8 from = 0;
    quint8 to = 0;
    quint8 die = 0;
    // HandOver: the record as sent (the double, the moves before its last one, the flags).
    protocol::HandOver handOver;
    bool operator==(const PartnerEvent &) const = default;
};

// What the game keeps of the link; the link's own flags live in the link. The two pending
// requests are set through LinkPort and carried out by the tick.
struct LinkState
{
    bool initiator = false; // this copy's player connected: it plays white
    bool disconnectPending = false; // the session ends on the next tick
    bool rejectPending = false; // the newest incoming connection is closed on the next tick
    // Set when the partner's copy broke the rules or fell out of step: the warning that the
    // session end shows in place of the link-lost one. Nothing the partner sends is taken
    // while it is set; the session end clears it.
    QString partnerFault;
};

// The mode an agreed game name selects; false when the name is not one of the six.
bool modeFromGameName(const QByteArray &gameName, GameMode &mode);
// The mode of the game after a game of `mode` in a session of the agreed game name: the
// mixed series move on after every game, every other name keeps its mode.
GameMode nextGameMode(const QByteArray &gameName, GameMode mode);

// ---------------------------------------------------------------------------------------

// The dice of the turn on this copy (or of the partner's turn being shown) and the die on
// the pointer.
struct DiceState
{
    qint32 leftValue = 0;
    qint32 rightValue = 0;
    bool isDouble = false;
    bool leftUsed = false;
    bool rightUsed = false;
    bool leftPlayable = false;
    bool rightPlayable = false;
    bool leftSelected = false;
    bool rightSelected = false;
    qint32 selectedValue = 0;
    bool dieAttached = false;
    bool autoSelect = false;
    quint8 movesPlayed = 0;
    qint32 partnerLeft = 0;
    qint32 partnerRight = 0;
    qint32 partnerMoveDie = 0;
    // In Gulbara and Chelebi, the hand-over ("o") the last move of a double leaves: its die,
    // the moves of the stage before it, and the dice as that move found them. A partner that
    // finishes the double books that move again from these values and goes on from there.
    protocol::HandOver handOver;
    // The die the running own move books, fixed when the move starts. A die chosen while the
    // move is shown is for the next move and never changes this one's booking.
    bool moveUsesLeft = false;
    bool moveUsesRight = false;
};

class Engine : public LinkPort
{
public:
    explicit Engine(EngineHost *host = nullptr);
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    void setHost(EngineHost *host);
    EngineHost &host() { return *m_host; }

    // Randomness. random(n) is uniform in 0..n-1 (animations, random faces, the shake); the
    // dice source gives one die value 1..6 for a throw. Tests replace either.
    int random(int n) { return m_random(n); }
    void setRandom(std::function<int(int)> random) { m_random = std::move(random); }
    void setDiceSource(std::function<int()> rollDie) { m_rollDie = std::move(rollDie); }
    void reseedRandom();

    // What the windows and tests read -------------------------------------------------
    using Board = std::array<BoardRow, RowCount + 1>;
    const Board &board() const { return m_board; } // rows 1..28; [0] unused
    GameMode gameMode() const { return m_game.mode(); }
    const View &view() const { return m_view; }
    const DiceState &dice() const { return m_dice; }
    const Animation &animation() const { return m_animation; }
    const PointerState &pointer() const { return m_pointer; }
    const BoardGeometry &geometry() const { return m_geometry; }
    const LinkState &link() const { return m_link; }
    const std::deque<PartnerEvent> &eventQueue() const { return m_eventQueue; }
    bool sessionActive() const { return m_sessionActive; }
    bool firstTurn() const { return m_game.turn().firstTurn(); }
    bool readyForEvent() const { return m_readyForEvent; }
    bool eventsPending() const { return m_eventsPending; }
    bool showHelpPending() const { return m_showHelpPending; }
    bool timerEnabled() const { return m_timerEnabled; }
    bool autoAttachChecked() const { return m_autoAttachChecked; }
    // This copy's opening throw of the round is in (it waits for the partner's).
    bool myFirstThrown() const
    {
        return m_sessionActive && m_game.turn().phase() == TurnPhase::OpeningWait;
    }
    bool partnerFirstThrown() const { return m_partnerFirstThrown; }
    const QByteArray &gameName() const { return m_gameName; } // raw Windows-1251, <= 30 bytes
    const QByteArray &partnerName() const { return m_partnerName; } // raw Windows-1251
    // The partner of the running session goes by another name from now on (the computer
    // partner whose level changed): the caption and the info line say it; nothing is sent.
    void renamePartner(const QString &name);

    // Chat and names in UTF-8 (extension "utf1", extensions.cpp) --------------------------
    // The partner's name as this copy shows it: the handshake's, or the UTF-8 form that
    // followed it when both copies speak "utf1". Kept after the session, like partnerName.
    const QString &partnerDisplayName() const { return m_partnerDisplayName; }

    // Set-up (tests and the screenshot tool) ----------------------------------------
    // The same checkers under the rules of another game (an empty board when they break them).
    void setGameMode(GameMode mode) { m_game.setMode(mode); }
    // A position and its game, as the model writes it (Position::fromText reads the text
    // notation): the local player's checkers get ids 1, 2, ... and the partner's 16, 17, ...
    // in row order from slot 1 up, and every row's images are stacked.
    void setPosition(const model::Position &pos);
    // The partner's records are judged only in a game the referee has followed from its start,
    // or set up through setPosition and restorePhase: the set-up of the dice or a move by
    // hand stops the judging until the next session starts.
    // Pictures alone (tests of the pictures): these change which checker picture lies on
    // which row, never the game's position, and so no rule.
    // Empties every row (the rectangles stay).
    void clearBoard();
    // Puts exactly these checker ids in a row's slots from slot 1 up (0 leaves a slot empty,
    // so a test can also lay out pictures of no game), and stacks its images.
    void setRowIds(int row, const QList<int> &ids);
    // One slot of a row (1..16), without stacking the row's images.
    void setSlot(int row, int slot, int id);
    void setPixelRatio(qreal ratio) { m_geometry.pixelRatio = ratio; }
    void setButtonFace(const QColor &colour) { m_geometry.buttonFace = colour; }
    void setFirstTurn(bool first) { m_game.turn().restoreFirstTurn(first); }
    // The game window's check box alone; the die choice follows it at the next session.
    void setAutoAttachChecked(bool checked) { m_autoAttachChecked = checked; }
    void setReadyForEvent(bool ready) { m_readyForEvent = ready; }
    void setResignEnabled(bool enabled) { m_view.resignEnabled = enabled; }
    void setShowHelpPending(bool pending) { m_showHelpPending = pending; }
    void setPartnerName(const QByteArray &name)
    {
        m_partnerName = name;
        m_partnerDisplayName = fromWire(name);
    }
    void setGameName(const QByteArray &name) { m_gameName = name; }
    // The dice of a turn in progress; the animations; the presentation state (picture tests
    // place images directly).
    void setUpDice(const std::function<void(DiceState &)> &change)
    {
        change(m_dice);
        setUpByHand();
    }
    void setUpAnimation(const std::function<void(Animation &)> &change) { change(m_animation); }
    // The referee of the partner's records (tests that script a partner for timing alone).
    void setUpReferee(const std::function<void(Referee &)> &change) { change(m_referee); }
    void setUpView(const std::function<void(View &)> &change) { change(m_view); }
    void setUpBoardRow(int row, const std::function<void(BoardRow &)> &change)
    {
        if (row >= 0 && row <= RowCount)
            change(m_board[size_t(row)]);
    }
    // The rows of the move being shown (for tests of the move records and animation).
    void restoreMove(int from, int to, bool mine);
    // A move made and shown at once, without animation: the local player's (mine) or the
    // partner's, in the local view. Nothing happens when the game's position cannot take it.
    void moveAtOnce(int from, int to, bool mine);
    // The pointer over a row, as the board reports it.
    void setRowUnderPointer(int row) { m_pointer.rowUnderPointer = row; }

    // The board of checker ids and starting positions ---------------------------------
    int topChecker(int row) const;
    int checkerCount(int row) const;
    int rowOfChecker(int id) const;
    // The starting position of the game mode (model::Position::start), laid out as
    // setPosition lays out a position.
    void setupBoard();

    // Move legality (local player only) ---------------------------------------------
    // The game's position; the board of checker ids only shows it.
    const model::Position &position() const { return m_game.position(); }
    const Game &game() const { return m_game; }
    bool canMove(int row, int die) const;
    bool canEnter(int die) const;
    bool canBearOff(int row, int die) const;
    bool isPlayable(int die) const;

    // Board geometry, painting and the checker and dice images ------------------------
    void drawBoard(int width = 489, int height = 449);
    // The window was resized: the board is painted again at the new size, and whatever stands
    // on it (checkers, dice, a throw in flight) keeps its place on the board, scaled. At the
    // default size everything is exactly as drawBoard and the stacking lay it out.
    void resizeBoard(int width, int height);
    // Keeps no picture of the board, now and after every later drawBoard: whoever shows it
    // paints it with paintBoard, in the same pixels (the board is a few dozen flat shapes). At
    // a fractional pixel ratio, where shapes painted again might land a device pixel apart,
    // the picture is kept as 8-bit indices into a table of its colours instead: the same pixels
    // in a quarter of the memory (a board of more than 256 colours would stay in full colour).
    void setCompactBoard(bool on);
    bool compactBoard() const { return m_compactBoard; }
    // The compact board is painted where it is shown (View.tableImage is null).
    bool boardDrawnOnDemand() const;
    // Paints the board as drawBoard laid it out, in logical pixels from (0, 0), on any painter
    // (its state is left as it was).
    void paintBoard(QPainter &painter) const;
    // The board in full colour at the pixel ratio: View.tableImage, or painted now.
    QImage boardPicture() const;
    int rowAt(int x, int y) const;

    void createCheckers();
    enum class DieImage : quint8 { Left, Right, Phantom };
    // Paints a die's picture: its face, white when active, black when not.
    void drawDie(DieImage die, int value, bool active);
    // The dice grow with the board: a die is 20 x 19 pixels up to the default board's points
    // (37 pixels wide) and as much larger as the points are wider. Every measure of a die
    // (its size, where it lands, how far the carried die hangs from the pointer) is the
    // designed one times this scale, rounded (dieScaled); at the default size they are exact.
    qreal dieScale() const;
    int dieScaled(int designed) const;
    void showDice(int left, int right);
    void layoutRow(int row);
    // The board panel as the window shows it: the board at tablePos, then the visible
    // images in their fixed z-order (dieRight, p1..p30, dieLeft, phantomDie).
    QImage renderPanel(int width = 491, int height = 452) const;

    // Dice and turn flow ----------------------------------------------------------------
    TurnPhase phase() const { return m_game.turn().phase(); }
    TurnState turnState() const { return m_game.turn().state(); }
    bool firstThrowPhase() const { return isOpening(m_game.turn().phase()); }
    NextGameRecord nextGameRecord() const { return m_end.nextGame; }
    // Set-up of a turn (tests): the phase, or the turn state and
    // the opening taken separately (a waiting or throwing copy keeps whether it is in the
    // opening throws).
    void restorePhase(TurnPhase phase);
    void restoreTurnState(TurnState state);
    void restoreOpening(bool opening);

    void startSession();
    void throwDice();
    void compareFirstThrows();
    void startPartnerRoll();
    void selectDie(SelectMode mode);
    void hidePhantomDie();
    void startMyMove();
    void startPartnerMove(int from, int to);
    // The bookkeeping after a local move, decided and carried out at once (a handed-over
    // double taken from the partner, tests).
    void afterMyMove();
    // A stage of a double of `die` ended on this copy: Stuck (its die is not playable any
    // more, after `movesInStage` of its moves) or Complete. The model's afterStage says what
    // follows (passing, handing over, the finisher's throw); GoOn when the next higher double
    // follows.
    MoveFollowUp endDoubleStage(model::PlayEnd end, int movesInStage, int die) const;
    void passTurn();
    void handOverDouble();
    void showHint(const QString &text);
    // The hint `text` for a play of the local player's dice (its `moves` in order, in this
    // copy's rows), and its checkers marked on the board (View::hintMark, hintTargets) until
    // the board or the hint changes.
    void showPlayHint(const QString &text, std::span<const model::Move> moves);
    void clearHint();
    void processEvent();
    void clickLeftDie();
    void clickRightDie();
    // The left button went down on a die (the click follows when it comes up over it).
    // With shared dice, when it is time to throw, the press is the throw: the request for the
    // partner's secret leaves at once instead of at the click, so its round trip runs while
    // the button is down. The dice are fixed from here on, and no copy has seen them; they are
    // shown when the button comes up (the click, or releaseDie) and the roll lands.
    void pressDie();
    // The button pressed on a die came up away from it: a throw that the press began is
    // thrown all the same.
    void releaseDie();

    // Pointer handling of the game window (positions in board image coordinates) -------
    void movePointerOnBoard(int x, int y);
    void movePointerOnChecker(int id, int x, int y); // x, y inside the checker's image
    void movePointerOnDie(DieImage die);
    void clickBoard();

    // Plays ------------------------------------------------------------------------------
    // What a person does with the pointer, for a player that has no pointer (the computer
    // partner): a click on the board comes here too.
    // Whether the local player may make this move now: its turn to move, nothing shown, the
    // die one still to play, the move one the rules allow (to = targetRow(from, die)).
    bool canPlay(const model::Move &move) const;
    // Makes one move of the local player: takes the die (the one on the pointer when it shows
    // the move's value), sends the move and starts showing it. The move must be one that
    // canPlay allows (asserted). False only while the link is down and the board takes
    // nothing.
    bool play(const model::Move &move);
    // The local player throws when it is its turn to throw, as a click on either die does.
    void throwIfDue();
    void setAutoAttach(bool checked);
    // Smooth moves: a moving checker slides to its new row instead of blinking on the old
    // and the new one; the move takes the same 21 ticks either way. Off by default.
    void setSmoothMoves(bool on) { m_smoothMoves = on; }
    bool smoothMoves() const { return m_smoothMoves; }
    // A copy nobody watches (the computer partner) is not animated: a throw lands at once, a
    // move's follow-up is released at once, the partner's queued events are taken at once,
    // no picture is painted, and the end of a game and the link's work wait only for the
    // next turn of the event loop, where its host runs tick() (setTimerActive asks for a
    // timer of no interval). A copy with windows keeps the ticks of its animations.
    void setAnimated(bool on) { m_animated = on; }
    bool animated() const { return m_animated; }

    // Game end, resignation and scoring ---------------------------------------------
    const model::Score &score() const { return m_game.score(); }
    // Set-up of a score (tests).
    void restoreScore(const model::Score &score) { m_game.setScore(score); }

    void endGame(bool won);
    void finishGame(bool won);
    void startNextGame();
    void resign();

    void tick();
    void switchTimer(bool on);
    // Session end (called by the link's EndSession): drop running animations, the
    // end-of-game period and the shake so nothing of the old game reaches the next board.
    void discardAnimations();

    // LinkPort: the calls the link makes (linkport.cpp).
    bool isInitiator() const override;
    void setInitiator(bool initiator) override;
    bool sessionRunning() const override;
    void requestSessionEnd() override;
    void requestCloseExtraIncoming() override;
    void receiveRecord(const Record &record) override;
    void startHandshake(const QString &gameName, const QString &myName) override;
    void closeSession() override;
    void showLinkOpen(bool open) override;
    QString partnerFault() const override;
    bool offersOneConnection() const override;
    // A dropped link taken up again (resume.cpp).
    bool holdSession() override;
    bool canHoldSession() const override;
    bool sessionHeld() const override { return m_resume.locked(); }
    void resumeLinkOpened() override;
    Comer checkComer(const Record &first, bool fromPartnerHost) override;
    Record farewellRecord() const override;
    // Every record sent and received in this session and every position of its board, in
    // order; kept after the session ends, until the next one starts.
    const SessionHistory &history() const { return m_history; }
    // What this copy keeps for a resume: numbers, tokens, the records kept for a replay.
    const ResumeLog &resumeLog() const { return m_resume; }
    // The hint while the session waits for the partner to come back.
    static const QString HoldHint;
    // The session end's warning when the partner's program no longer holds the session.
    static const QString PartnerRestartedText;
    // ... when the partner missed more than this copy kept of what it sent.
    static const QString ResumeTooLateText;
    bool heartbeatAgreed() const override;
    // ... when the two positions differ once both replays are in.
    static const QString ResumeDriftText;

    // Negotiated protocol extensions (extensions.cpp) -----------------------------------
    // The features this copy announces; none (the default) keeps it to the original protocol,
    // byte for byte. The program offers protocol::FeatureSet::all().
    void setOfferedFeatures(protocol::FeatureSet features) { m_offeredFeatures = features; }
    protocol::FeatureSet offeredFeatures() const { return m_offeredFeatures; }
    // The features both copies announced in this session.
    protocol::FeatureSet agreedFeatures() const { return m_agreedFeatures; }
    // Where the secrets of the shared dice come from (the system's generator by default).
    void setSecretSource(std::function<QByteArray()> source)
    {
        m_fairDice.setSecretSource(std::move(source));
    }
    // The local throw rolls and waits for the partner's secret.
    bool throwAwaited() const
    {
        return m_throwAwaited && m_animation.diceRolling && m_animation.rollIsMine;
    }

    // The partner's copy sent something the rules or the agreed state forbid: its queued
    // events are dropped, nothing more it sends is taken, and the session ends on the next
    // tick with `warning` (one Bulgarian sentence saying what the partner's copy did). The
    // game in progress is not scored. The first fault of a session is the one shown.
    void refusePartner(const QString &warning);
    // A partner's whole turn queues a few dozen events at most (a doubles sequence of
    // Gulbara with its throw and hand-over); a peer that sends far more is flooding, and what
    // lies beyond this bound is dropped so the queue cannot grow without end.
    static constexpr size_t MaxQueuedEvents = 1024;
    // The check of the partner's records against the rules, as far as they have arrived.
    const Referee &referee() const { return m_referee; }

    void sendRecord(const Record &record);
    void sendThrow(bool opening);
    void sendMove();
    void sendTurnPassed();
    void sendHandOver();
    void sendNewGame();
    void sendResign();
    void sendHandshake(const QString &gameName, const QString &myName);
    // Sends a chat line, in as many records as it needs, and returns it as the partner will
    // read it: one entry per record (protocol::utf8ChatPieces when both copies speak "utf1",
    // protocol::chatPieces otherwise).
    QStringList sendChat(const QString &line);
    // Acts on one received record. Digits, rows and dice are checked here, where the
    // partner's values enter; a record that fails the check changes nothing.
    void handleRecord(const Record &record);
    void pushEvent(const PartnerEvent &event);
    bool popEvent(PartnerEvent &event);
    void clearEvents();

private:
    // Extensions (extensions.cpp). takeExtensionRecord is true when the record was one of
    // the extension's (taken or ignored).
    void resetExtensions();
    void announceFeatures();
    bool takeExtensionRecord(const Record &record);
    void takeAnnouncement(const protocol::Announcement &announcement);
    // The partner sent a game record without an announcement before it: it speaks none of
    // the extensions, and none will be agreed in this session.
    void settleWithoutAnnouncement();
    // This copy answers the initiator's announcement only before its own first game record:
    // the initiator takes a game record with no "e" before it for none.
    void noteOwnRecord(const Record &record);
    // A local throw that waited for the negotiation to settle goes on: it asks for the
    // partner's secret when the dice are shared, and takes this copy's own dice otherwise.
    void releaseHeldThrow();
    void takeDiceContribution(const protocol::DiceContribution &contribution);
    void refuseDice(FairDice::Fault fault);
    // False when the partner's throw record is refused.
    bool admitPartnerThrow(const protocol::Throw &thrown);
    // True when the local throw waits for the partner's secret (the request is sent).
    bool beginSharedThrow();
    // A throw begun by a press that no longer counts (the game ended under it) is forgotten.
    void dropPressedThrow();
    // The rest of a throw once its dice are known; startRoll starts its animation.
    void completeThrow(int first, int second, bool startRoll);
    void sendDigest();
    // False when the digest did not match and the partner is refused.
    bool checkPartnerDigest();
    // A game of this session scored on this copy: the partner's digests count it too.
    void countGameForPartnerDigest(bool won, bool mars);
    // Chat and names in UTF-8: the caption and the name label show the partner's name; this
    // copy's name goes in UTF-8 once "utf1" is agreed, when the handshake's form lost letters;
    // the local player is told, once per session, what its partner reads in place of letters
    // that Windows-1251 lacks.
    void showPartnerName(const QString &name);
    void sendWideName();
    void noteReplacedLetters(const QString &text);
    void takeWideName(const protocol::WideName &name);

    // Resume (resume.cpp). takeResumeRecord acts on a record of the resume feature that came
    // on the running link; sendLinkRecord writes a record that is not numbered.
    void takeResumeRecord(const Record &record);
    void sendLinkRecord(const Record &record);
    void startResumeNumbering(bool own);
    void agreeResume();
    void replayIfReady();
    void sendResumeDigestWhenComplete();
    void takeResumeDigest(const protocol::ResumeDigest &digest);
    void resumeDone();

    // A set-up the referee cannot follow: the partner's records go unjudged until the next
    // session.
    void setUpByHand() { m_referee.stop(); }
    // Puts the checker ids of a position on the board and stacks every row's images.
    void layOut(const model::Position &pos, std::span<const int> firstRows = {});
    void takeHandshake(const protocol::Handshake &handshake, const Record &record);
    // The window's title during a session with this partner.
    QString sessionCaption(const QString &partner) const;
    void takeNewGame();
    void takePartnerResignation();
    // The partner's resignation: the timer stops, no partner event is taken any more, and
    // the game ends as won by the local player.
    void takeResignation();
    void changed();
    void updatePipLabel();
    // The tick's sections, in the order the tick runs them. tickLinkWork is false when the
    // session ended; tickMove is false when the partner's last move ended the game.
    bool tickLinkWork();
    void tickPendingResignation();
    void tickThrow();
    void landRoll();
    bool tickMove();
    void tickHint();
    void tickGameOver();
    void tickShake();
    void tickPartnerEvent();
    // The tick of a copy that is not animated, and whether it has work for another one.
    void work();
    bool workDue() const;
    // The own throw starts rolling; without animation it lands at once (or, with its dice
    // still awaited, the moment they come).
    void startOwnRoll();
    // The partner's move has been shown: false when it ended the game.
    bool partnerMoveShown();
    void drawDie(ImageState &image, int value, bool active);
    // The dice's pictures painted again with their faces, at the dice's size now.
    void redrawDice();
    void paintCheckers(bool lightIsMine);
    // Where the index-th checker (0 at the board edge) of a stack of count checkers on a row
    // lies, as layoutRow puts it.
    QPoint stackedPlace(int row, int index, int count) const;
    // The marks of the hint's play on the board as it stands (none without such a hint).
    void layoutHintMarks();
    void slideStep();
    ImageState &dieImage(DieImage die);
    // The game makes a move (in the local view) and notes the new position in the history;
    // false when its position cannot take it.
    bool makeMove(int from, int to, bool mine);
    // The pictures follow a move the game made: the top checker picture of `from` goes to
    // `to`, a hit one to its bar.
    void movePicture(int from, int to, bool mine);
    // The checker picture of the move being shown lands on its new row now, if it has not.
    void showMadeMove();
    // The game's part of the bookkeeping after a local move, when it is made: the dice are
    // booked (into m_bookedDice) and what follows is decided; the dice shown and their
    // pictures change at releaseMove.
    MoveFollowUp bookMove();
    // When the move has been shown: the dice pictures change, and what bookMove decided is
    // carried out (the records of a pass or a hand-over go out now).
    void releaseMove(MoveFollowUp followUp);
    void paintDieLater(bool left, int value, bool active);
    void repaintDieLater(bool left);
    // The picture of a partner move being shown lands now (the game has the move already),
    // and the moves among the first count queued events are made and shown at once, in order.
    // The events stay queued. Used where the partner's announced moves must count before a
    // game is decided.
    void applyAnnouncedPartnerMoves(size_t count);
    EngineHost *m_host;
    QRandomGenerator m_rng;
    Game m_game;
    View m_view;
    std::function<int(int)> m_random;
    std::function<int()> m_rollDie;
    Board m_board {};
    bool m_partnerFirstThrown = false;
    bool m_readyForEvent = false;
    bool m_sessionActive = false;
    bool m_autoAttachChecked = true; // the game window's autoAttach check box
    bool m_showHelpPending = false;
    bool m_timerEnabled = false;
    bool m_smoothMoves = false;
    bool m_animated = true;
    // The dice pictures the booking of the move being shown changes, in order, and what
    // follows the move.
    struct DiePaint
    {
        bool left = true;
        qint32 value = 0;
        bool active = false;
    };
    std::vector<DiePaint> m_diePaints;
    DiceState m_bookedDice; // the dice as the booking of the move being shown leaves them
    MoveFollowUp m_moveFollowUp = MoveFollowUp::GoOn;
    bool m_lightIsMine = false; // the colours the checker pictures were last painted in
    // The face each die picture (dieLeft, dieRight, phantomDie) was last painted with, so a
    // new board size paints it again at the dice's new size.
    struct DieFace
    {
        int value = 0;
        bool active = false;
    };
    std::array<DieFace, 3> m_dieFaces {};
    QByteArray m_gameName; // the agreed game name, raw Windows-1251, at most 30 bytes
    QByteArray m_partnerName; // raw Windows-1251, as received
    QString m_partnerDisplayName;
    bool m_wideNameTaken = false; // the partner's "wn" of this session came
    bool m_replacedLettersShown = false; // the notice of this session was shown
    LinkState m_link;
    std::deque<PartnerEvent> m_eventQueue;
    bool m_eventsPending = false;
    DiceState m_dice;
    Animation m_animation;
    PointerState m_pointer;
    BoardGeometry m_geometry;
    bool m_compactBoard = false;
    GameEnd m_end;
    Referee m_referee;
    protocol::FeatureSet m_offeredFeatures;
    protocol::FeatureSet m_agreedFeatures;
    bool m_featuresAnnounced = false; // this copy's announcement went out
    // The partner's announcement came, or its first game record showed that none will: from
    // here on the agreed features of the session are fixed.
    bool m_negotiationSettled = false;
    FairDice m_fairDice;
    bool m_throwAwaited = false;
    // pressDie sent the request of the throw to come; its dice, when they came before the
    // button came up.
    bool m_throwPressed = false;
    std::optional<std::pair<int, int>> m_pressedDice;
    std::deque<protocol::Digest> m_partnerDigests; // one per queued Digest event
    // The score the partner's next digest must read, in this copy's view; none before the
    // session's first digest.
    std::optional<model::Score> m_partnerDigestScore;
    ResumeLog m_resume;
    std::vector<model::Move> m_hintMoves; // the play the hint shows, marked on the board
    SessionHistory m_history;
};

} // namespace tabla
