// Game end, resignation and scoring.
//
// A won game is worth 1 point, or 2 and a mars when the loser has borne off nothing. A week
// is a match to 7 points; its winner's week counter rises and the four week counters start
// again from 0. The mixed series move to the next game after every game. The score lives for
// the whole run of the program.
#include "engine.h"
#include "partnermoves.h"

namespace tabla {

namespace {

QString scoreText(quint8 mine, quint8 partners)
{
    return QStringLiteral("%1:%2").arg(mine).arg(partners);
}

} // namespace

void Engine::endGame(bool won)
{
    m_turn.gameDecided(won);
    hidePhantomDie();
    // The game is decided: a resignation now would score it a second time.
    view.resignEnabled = false;
    gameOverTick = 0;
    gameOverShowing = true;
    switchTimer(true);
}

void Engine::finishGame(bool won)
{
    // A mars is decided by the loser's tray, and each copy decides from its own board. Every
    // move the partner copy has heard of must therefore count here too: a move whose
    // animation has not reached the board yet is applied at once, and when the partner
    // resigned, so are its moves still queued (it sent them all before its "t").
    if (moveAnimating && moveStep < 10) {
        applyMove();
        moveStep = 10; // applied: counted once
    }
    if (won)
        applyAnnouncedPartnerMoves(*this, eventQueue.size());
    if (moveAnimating) {
        for (int id = 1; id <= CheckerIdCount; ++id)
            view.checker[id].visible = true;
    }
    // The animations stop where they are.
    eventsPending = false;
    moveAnimating = false;
    diceRolling = false;
    clearHint();
    clearEvents();
    view.resignEnabled = false;
    shakeTick = 0;
    shaking = true;
    endGame(won);
}

void Engine::startNextGame()
{
    myResignation = false;
    partnerResignation = false;
    view.resignCaption = QStringLiteral("Отказвам се с марс");
    view.resignEnabled = true;

    const auto resetWeek = [this] {
        myWeekPoints = partnerWeekPoints = 0;
        myWeekMars = partnerWeekMars = 0;
    };

    // Score the finished game: a mars when the loser's tray is empty.
    if (turnState() == TurnState::Won) {
        if (checkerCount(PartnerTray) >= 1) {
            ++myWeekPoints;
        } else {
            myWeekPoints += 2;
            ++myWeekMars;
            ++myMars;
        }
    }
    if (myWeekPoints >= 7) {
        ++myWeeks;
        resetWeek();
    }
    if (turnState() == TurnState::Lost) {
        if (checkerCount(MyTray) >= 1) {
            ++partnerWeekPoints;
        } else {
            partnerWeekPoints += 2;
            ++partnerWeekMars;
            ++partnerMars;
        }
    }
    if (partnerWeekPoints >= 7) {
        ++partnerWeeks;
        resetWeek();
    }

    // The mixed series move on to the next game.
    if (gameName == toWire(GameNames[0]))
        gameMode = gameMode == GameMode::Tapa ? GameMode::Tabla : GameMode(int(gameMode) + 1);
    if (gameName == toWire(GameNames[1]))
        gameMode = gameMode == GameMode::Chelebi ? GameMode::Tabla : GameMode(int(gameMode) + 1);
    view.gameNameLabel = shortLabel(gameMode);

    view.resultLabel = scoreText(myWeeks, partnerWeeks);
    view.marsLabel = scoreText(myMars, partnerMars);
    view.result7Label = scoreText(myWeekPoints, partnerWeekPoints);
    view.mars7Label = scoreText(myWeekMars, partnerWeekMars);

    // The winner's "s" and the loser's end of the period can come in either order. When the
    // "s" came first it already dropped the old game's events (or counted the last moves it
    // found queued, which have been played back since), and whatever follows it is the
    // winner's new game: keep it.
    const bool lost = turnState() == TurnState::Lost;
    if (lost && m_nextGame == NextGameRecord::CameFirst) {
        for (; oldGameEvents > 0 && !eventQueue.empty(); --oldGameEvents)
            eventQueue.pop_front();
        oldGameEvents = 0;
        m_nextGame = NextGameRecord::NotYet;
    } else {
        clearEvents();
        m_nextGame = lost ? NextGameRecord::Awaited : NextGameRecord::NotYet;
    }

    setupBoard();
    firstTurn = true;
    // Games after the first have no opening throws: the winner begins the next game with a
    // throw. (A game given up during the opening throws must not leave the next one in the
    // opening: its first throw would go out as an opening throw, and both copies would wait
    // for each other.)
    myFirstThrown = false;
    partnerFirstThrown = false;
    m_turn.nextGame(!lost);
    if (lost) {
        readyForEvent = true;
        showHint(QStringLiteral("Той играе"));
    } else {
        sendNewGame();
        showHint(QStringLiteral("Хвърляй"));
    }
}

void Engine::resign()
{
    // The window only offers the button while it is enabled.
    if (!view.resignEnabled)
        return;
    host().focusAutoAttach();
    finishGame(false);
    myResignation = true;
    sendResign();
    changed();
}

} // namespace tabla
