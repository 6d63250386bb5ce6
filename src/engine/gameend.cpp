// The end of a game and the agreement of the two copies on it: a game decided by the last
// checker borne off or by a resignation, the end-of-game period, the score, and the next
// game, which the winner sets up ("s") while the loser's period may still run. Resignations
// ("t") can cross each other and the "s" on the wire; every case ends with both copies
// scoring the same games alike.
#include "engine.h"

#include <algorithm>

namespace tabla {

namespace {

QString scoreText(quint8 mine, quint8 partners)
{
    return QStringLiteral("%1:%2").arg(mine).arg(partners);
}

} // namespace

GameMode nextGameMode(const QByteArray &gameName, GameMode mode)
{
    const GameKind *game = gameNamed(gameName);
    if (!game || !game->seriesLast)
        return mode;
    return mode == *game->seriesLast ? GameMode::Tabla : GameMode(int(mode) + 1);
}

// The partner resigned: the game ends as won by the local player.
void Engine::takeResignation()
{
    switchTimer(false);
    m_eventsPending = false;
    m_readyForEvent = false;
    finishGame(true);
    m_end.partnerResignation = true;
}

void Engine::endGame(bool won)
{
    m_game.turn().gameDecided(won);
    // Dice that came for a throw this game will not see are never shown.
    dropPressedThrow();
    hidePhantomDie();
    // The game is decided: a resignation now would score it a second time.
    m_view.resignEnabled = false;
    m_animation.gameOverTick = 0;
    m_animation.gameOverShowing = true;
    switchTimer(true);
}

void Engine::finishGame(bool won)
{
    // A mars is decided by the loser's tray, and each copy decides from its own game. Every
    // move the partner copy has heard of must therefore count here too: the move being shown
    // is in the game already (its picture lands now), and when the partner resigned, so are
    // its moves still queued (it sent them all before its "t").
    showMadeMove();
    if (won)
        applyAnnouncedPartnerMoves(m_eventQueue.size());
    if (m_animation.moveAnimating) {
        for (int id = 1; id <= CheckerIdCount; ++id)
            m_view.checker[id].visible = true;
    }
    // The animations stop where they are.
    m_eventsPending = false;
    m_animation.moveAnimating = false;
    m_animation.diceRolling = false;
    clearHint();
    clearEvents();
    m_view.resignEnabled = false;
    m_animation.shakeTick = 0;
    m_animation.shaking = m_animated;
    endGame(won);
}

void Engine::startNextGame()
{
    // What the windows keep in view of the game that ends here.
    const std::optional<Game::Outcome> outcome = m_game.outcome();
    if (outcome) {
        GameResult &result = m_view.lastResult;
        ++result.number;
        result.mode = m_game.mode();
        result.won = outcome->won;
        result.mars = outcome->mars;
        result.resigned = m_end.myResignation || m_end.partnerResignation;
    }
    m_end.myResignation = false;
    m_end.partnerResignation = false;
    m_view.resignCaption = QStringLiteral("Отказвам се с марс");
    m_view.resignEnabled = true;

    // Score the finished game: a mars when the loser's tray is empty.
    if (outcome)
        countGameForPartnerDigest(outcome->won, outcome->mars);
    m_game.scoreDecidedGame();

    // The mixed series move on to the next game.
    m_game.setMode(nextGameMode(m_gameName, m_game.mode()));
    m_view.gameNameLabel = shortLabel(m_game.mode());

    m_view.resultLabel = scoreText(m_game.score().myWeeks, m_game.score().partnerWeeks);
    m_view.marsLabel = scoreText(m_game.score().myMars, m_game.score().partnerMars);
    m_view.result7Label = scoreText(m_game.score().myWeekPoints, m_game.score().partnerWeekPoints);
    m_view.mars7Label = scoreText(m_game.score().myWeekMars, m_game.score().partnerWeekMars);

    // The winner's "s" and the loser's end of the period can come in either order. When the
    // "s" came first it already dropped the old game's events (or counted the last moves it
    // found queued, which have been played back since), and whatever follows it is the
    // winner's new game: keep it.
    const bool lost = turnState() == TurnState::Lost;
    if (lost && m_end.nextGame == NextGameRecord::CameFirst) {
        for (; m_end.oldGameEvents > 0 && !m_eventQueue.empty(); --m_end.oldGameEvents)
            m_eventQueue.pop_front();
        m_end.oldGameEvents = 0;
        m_end.nextGame = NextGameRecord::NotYet;
    } else {
        clearEvents();
        m_end.nextGame = lost ? NextGameRecord::Awaited : NextGameRecord::NotYet;
    }

    setupBoard();
    // Games after the first have no opening throws: the winner begins the next game with a
    // throw. (A game given up during the opening throws must not leave the next one in the
    // opening: its first throw would go out as an opening throw, and both copies would wait
    // for each other.)
    m_partnerFirstThrown = false;
    m_game.turn().nextGame(!lost);
    if (lost) {
        m_readyForEvent = true;
        m_referee.localNextGameSetUp();
        showHint(QStringLiteral("Той играе"));
    } else {
        sendNewGame();
        showHint(QStringLiteral("Хвърляй"));
    }
}

void Engine::resign()
{
    // The board takes nothing while the link is down: it would be sent into nothing.
    if (m_resume.locked())
        return;
    // The window only offers the button while it is enabled.
    if (!m_view.resignEnabled)
        return;
    host().focusAutoAttach();
    finishGame(false);
    m_end.myResignation = true;
    sendResign();
    changed();
}

void Engine::takeNewGame()
{
    if (m_end.nextGame == NextGameRecord::Awaited) {
        // This copy lost and has set up the next game already; what came before the
        // "s" is left over from the old game.
        clearEvents();
        m_end.nextGame = NextGameRecord::NotYet;
    } else if (turnState() == TurnState::Won || turnState() == TurnState::Lost) {
        // The old game is over here too: anything still queued from it is dropped, and
        // the end of this copy's period keeps what follows.
        clearEvents();
        m_end.nextGame = NextGameRecord::CameFirst;
    } else {
        // The winner ran ahead: its last moves are still to be played back here, and
        // they end the game on this copy too. The new game's events follow them.
        m_end.oldGameEvents = quint32(m_eventQueue.size());
        m_end.nextGame = NextGameRecord::CameFirst;
    }
}

void Engine::takePartnerResignation()
{
    if (m_end.myResignation && turnState() == TurnState::Lost
        && m_end.nextGame != NextGameRecord::CameFirst) {
        // Both players resigned this game at once. The initiator's resignation stands
        // on both copies: the initiator keeps its loss, its partner wins instead.
        m_end.myResignation = false;
        if (!m_link.initiator) {
            m_game.turn().resignationsCrossed();
            m_end.partnerResignation = true;
            if (m_animation.gameOverTick >= 1)
                showHint(QStringLiteral("Аз победих!"));
        }
        return;
    }
    if (m_end.partnerResignation && turnState() == TurnState::Won && m_animation.gameOverShowing
        && !m_end.nextGameResigned) {
        // The partner gave up this game already and has since begun the next one on its
        // copy, whose end-of-game period ended first. This game is scored, the next one
        // set up, and the tick after that takes the resignation of the next game.
        m_animation.gameOverTick = std::max<quint8>(m_animation.gameOverTick, 73);
        m_end.nextGameResigned = true;
        switchTimer(true);
        return;
    }
    if (m_end.nextGame == NextGameRecord::CameFirst && !m_end.nextGameResigned) {
        // The winner of the last game has set up the next one and gives it up at once,
        // while this copy has not finished the last game yet. That game is finished and
        // scored here first (its last moves played at once, if any are left); the tick
        // after it takes the resignation, which so counts for the new game as on the
        // partner's copy.
        if (turnState() != TurnState::Won && turnState() != TurnState::Lost) {
            applyAnnouncedPartnerMoves(m_end.oldGameEvents);
            m_animation.moveAnimating = false;
            if (m_game.partnerTrayCount() >= 15)
                endGame(false);
        }
        if (m_animation.gameOverShowing) {
            m_animation.gameOverTick = std::max<quint8>(m_animation.gameOverTick, 73);
            m_end.nextGameResigned = true;
            switchTimer(true);
            return;
        }
    }
    takeResignation();
}

} // namespace tabla
