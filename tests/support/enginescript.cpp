/*
 * Drives one engine through its click handlers and its tick, with dice taken from a script.
 * startPlaying comes first, then throwAndLand, then playRow for each die.
 */
#include "enginescript.h"

#include <deque>
#include <memory>

namespace tabla::testsupport {

void setDice(Engine &e, std::initializer_list<int> values)
{
    // Shared ownership keeps the queue alive after this function returns, for as long as the
    // engine holds the dice source.
    auto dice = std::make_shared<std::deque<int>>(values);
    e.setDiceSource([dice] {
        if (dice->empty())
            qFatal("the script ran out of dice");
        const int value = dice->front();
        dice->pop_front();
        return value;
    });
}

void runTicks(Engine &e, int count)
{
    for (int i = 0; i < count && e.timerEnabled(); ++i)
        e.tick();
}

bool playRow(Engine &e, int row, const std::function<void()> &tick)
{
    if (!e.dice().dieAttached) {
        if (e.dice().leftPlayable)
            e.clickLeftDie();
        else
            e.clickRightDie();
    }
    e.setRowUnderPointer(row);
    e.clickBoard();
    if (!e.animation().moveAnimating)
        return false;
    // Only the own move is waited for; a partner's move that follows it ends the loop.
    for (int i = 0; i < 21 && e.animation().moveAnimating && e.animation().moveIsMine; ++i)
        tick();
    // A partner move may start in the very tick the own move ends.
    return !(e.animation().moveAnimating && e.animation().moveIsMine);
}

bool playRow(Engine &e, int row)
{
    return playRow(e, row, [&e] { e.tick(); });
}

void startPlaying(Engine &e, GameMode mode)
{
    e.drawBoard();
    e.setGameMode(mode);
    e.startSession();
    e.restoreOpening(false);
    e.restoreTurnState(TurnState::Throw);
    e.setResignEnabled(true);
}

void throwAndLand(Engine &e, int first, int second)
{
    // Exactly two dice are supplied, and they replace any earlier script; a third draw ends the
    // program through qFatal.
    setDice(e, { first, second });
    e.clickLeftDie();
    for (int i = 0; i < 10 && e.animation().diceRolling; ++i)
        e.tick();
}

} // namespace tabla::testsupport
