/*
 * Drives one engine through its pointer and click handlers with seeded random choices, and checks
 * after each click that the engine reacted as its own state promised. One call of act() goes from
 * wantsToAct() through a possible resignation to a throw, a die choice or a move, while misclick()
 * clicks where nothing should happen and checks that nothing did. The first broken promise lands
 * in m_error, after which both do nothing. The player's choices come from m_rng, so the order of
 * its draws is part of what a seed reproduces.
 */
#include "randomplayer.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tabla::testsupport {

void seedDice(Engine &e, quint32 seed)
{
    // Both lambdas hold the same generator, so their draws come from one sequence: an extra
    // setRandom() draw shifts the dice that follow.
    auto rng = std::make_shared<std::mt19937>(seed);
    // The result lies in 0..n-1. For n of zero or less it is 0 without a draw, because the
    // distribution needs a lower bound no higher than its upper.
    e.setRandom(
        [rng](int n) { return n > 0 ? std::uniform_int_distribution<int>(0, n - 1)(*rng) : 0; });
    e.setDiceSource([rng] { return std::uniform_int_distribution<int>(1, 6)(*rng); });
}

// RandomPlayer ---------------------------------------------------------------------------

RandomPlayer::RandomPlayer(Engine &engine, quint32 seed)
    : m_e(engine)
    , m_rng(seed)
{ }

bool RandomPlayer::wantsToAct() const
{
    return m_error.isEmpty() && mayAct(m_e);
}

RandomPlayer::Action RandomPlayer::act()
{
    if (!wantsToAct())
        return None;
    Engine &e = m_e;
    // A rate of 0 takes no draw, so switching this off leaves no trace in the random sequence.
    if (toggleAutoPerMille > 0 && chance(toggleAutoPerMille)) {
        const bool checked = !e.dice().autoSelect;
        e.setAutoAttach(checked);
        if (e.dice().autoSelect != checked)
            return fail(QStringLiteral("setAutoAttach(%1) left autoSelect at %2")
                            .arg(checked)
                            .arg(e.dice().autoSelect));
        return ToggledAutoSelect;
    }
    if (e.turnState() == TurnState::Throw) {
        // A locked position (in Tapa both sides can pin each other's last checker at
        // home, and neither can ever move again) only ends by a resignation.
        if (m_blockedThrows >= resignWhenLockedAfter && tryResign(1000))
            return Resigned;
        // Reached also when the forced resignation above was refused by resignEnabled or
        // mayResign; play then goes on with the ordinary chance.
        if (tryResign(resignPerMille))
            return Resigned;
        hoverSomewhere();
        if (coin())
            e.clickLeftDie();
        else
            e.clickRightDie();
        if (!e.animation().diceRolling)
            return fail(QStringLiteral("a die click in tsThrow started no throw"));
        ++m_throws;
        // The playable flags are read right after the click, before another tick. A throw with
        // neither die playable lengthens the run and any other resets it, opening throws included.
        // With resignWhenLockedAfter at 40, the run of 40 such throws makes the next call in the
        // Throw state try to resign.
        const bool blocked
            = !e.dice().leftPlayable && !e.dice().rightPlayable && !e.firstThrowPhase();
        m_blockedThrows = blocked ? m_blockedThrows + 1 : 0;
        return Threw;
    }

    // TurnState::Play or TurnState::FinishDouble: now and then give up in the middle of the turn.
    if (tryResign(resignPerMille / 4))
        return Resigned;
    std::vector<int> dice; // 0 left, 1 right
    if (e.dice().leftPlayable)
        dice.push_back(0);
    if (e.dice().rightPlayable)
        dice.push_back(1);
    if (dice.empty())
        return fail(QStringLiteral("%1 with no playable die").arg(turnStateName(e.turnState())));
    // A carried die is swapped when both dice are playable and the draw says so; at 100 per mille
    // that is one such call in ten.
    const bool switchDie = e.dice().dieAttached && dice.size() == 2 && chance(switchDiePerMille);
    if (!e.dice().dieAttached || switchDie) {
        // For a switch this draw is still made, then overridden by the die that is not selected
        // now.
        int pick = dice[pickIndex(dice.size())];
        if (switchDie)
            pick = e.dice().leftSelected ? 1 : 0;
        hoverSomewhere();
        if (pick == 0)
            e.clickLeftDie();
        else
            e.clickRightDie();
        const int value = pick == 0 ? e.dice().leftValue : e.dice().rightValue;
        if (!e.dice().dieAttached || e.dice().selectedValue != value)
            return fail(QStringLiteral("a click on the playable %1 die (%2) did not attach it")
                            .arg(pick == 0 ? "left" : "right")
                            .arg(value));
        return AttachedDie;
    }

    // Collects the rows the carried die can move from. The bar lies outside 1..24 and is asked
    // separately. An empty list contradicts the playable flag, so it is a fault.
    std::vector<int> rows;
    for (int r = 1; r <= 24; ++r) {
        if (e.canMove(r, e.dice().selectedValue))
            rows.push_back(r);
    }
    if (e.canMove(MyBar, e.dice().selectedValue))
        rows.push_back(MyBar);
    if (rows.empty())
        return fail(QStringLiteral("die %1 attached and playable, but no row can move it")
                        .arg(e.dice().selectedValue));
    const int row = rows[pickIndex(rows.size())];
    if (chance(300))
        hoverSomewhere();
    // The row is pointed at after any stray hover, since clickBoard() takes no row and goes by
    // where the pointer is.
    pointAt(row);
    e.clickBoard();
    if (!e.animation().moveAnimating || !e.animation().moveIsMine || e.animation().moveFrom != row)
        return fail(QStringLiteral("a click on movable row %1 with die %2 started no move from it "
                                   "(RowUnderPointer %3, ClickedRow %4, MoveFrom %5)")
                        .arg(row)
                        .arg(e.dice().selectedValue)
                        .arg(e.pointer().rowUnderPointer)
                        .arg(e.pointer().clickedRow)
                        .arg(e.animation().moveFrom));
    ++m_moves;
    return Moved;
}

// Picks a click the present state has no use for, then compares turn state, dice and animation
// with the values saved before it. Where no branch offers such a click, as with both dice playable
// and none attached, it returns without clicking or counting.
void RandomPlayer::misclick()
{
    Engine &e = m_e;
    if (!m_error.isEmpty())
        return;
    const TurnState state = e.turnState();
    const bool rolling = e.animation().diceRolling;
    const bool attached = e.dice().dieAttached;
    const int selected = e.dice().selectedValue;
    const bool moving = e.animation().moveAnimating;
    const int from = e.animation().moveFrom;
    if (state == TurnState::Waiting || state == TurnState::Won || state == TurnState::Lost
        || (isPlaying(state) && !e.dice().leftPlayable && !e.dice().rightPlayable)) {
        if (coin())
            e.clickLeftDie();
        else
            e.clickRightDie();
    } else if (isPlaying(state) && !e.dice().leftPlayable && e.dice().rightPlayable) {
        e.clickLeftDie();
    } else if (isPlaying(state) && e.dice().leftPlayable && !e.dice().rightPlayable) {
        e.clickRightDie();
    } else if (isPlaying(state) && attached && !animating(e)) {
        std::vector<int> rows;
        for (int r = 0; r <= 24; ++r) {
            if (!e.canMove(r, e.dice().selectedValue))
                rows.push_back(r);
        }
        const int row = rows[pickIndex(rows.size())]; // row 0 is always there
        if (row == 0)
            e.movePointerOnBoard(
                uniform(0, 9), uniform(0, e.geometry().boardHeight - 1)); // the frame
        else
            pointAt(row);
        e.clickBoard();
    } else {
        return;
    }
    if (e.turnState() != state || e.animation().diceRolling != rolling
        || e.dice().dieAttached != attached || e.dice().selectedValue != selected
        || e.animation().moveAnimating != moving || e.animation().moveFrom != from)
        fail(QStringLiteral("a click that did not fit the state (%1) changed it")
                 .arg(turnStateName(state)));
    else
        ++m_misclicks;
}

void RandomPlayer::pointAt(int row)
{
    Engine &e = m_e;
    if (row >= 1 && row <= 24) {
        const BoardRow &r = e.board()[row];
        const int x = uniform(r.left, r.right);
        // The two heights are put in order first, because uniform() gives back its lower bound
        // when the range is reversed.
        const int y = uniform(std::min(r.baseY, r.farY), std::max(r.baseY, r.farY));
        e.movePointerOnBoard(x, y);
    } else {
        // The spot is given relative to the checker's picture. Without a picture the size counts
        // as 1 by 1, which leaves 0, 0.
        const int id = e.topChecker(row);
        const QImage &picture = e.view().checker[id].picture;
        const int w = picture.isNull() ? 1 : picture.width();
        const int h = picture.isNull() ? 1 : picture.height();
        e.movePointerOnChecker(id, uniform(0, w - 1), uniform(0, h - 1));
    }
}

// Both ends are included. An empty or reversed range gives lo and takes no draw, so pickIndex() on
// a single entry leaves m_rng untouched.
int RandomPlayer::uniform(int lo, int hi)
{
    return lo >= hi ? lo : std::uniform_int_distribution<int>(lo, hi)(m_rng);
}

void RandomPlayer::hoverSomewhere()
{
    // One call in five moves the pointer, and the range runs past the board's edges so that
    // positions off it are tried too.
    if (!chance(200))
        return;
    m_e.movePointerOnBoard(
        uniform(-5, m_e.geometry().boardWidth + 5), uniform(-5, m_e.geometry().boardHeight + 5));
}

// Returns true once resign() was called, even if the game did not end as lost; that fault is then
// in m_error.
bool RandomPlayer::tryResign(int perMille)
{
    if (perMille <= 0 || !m_e.view().resignEnabled || !chance(perMille))
        return false;
    // An unset mayResign counts as permission; calling an empty std::function would throw.
    if (mayResign && !mayResign())
        return false;
    m_e.resign();
    ++m_resignations;
    if (!m_e.animation().gameOverShowing || m_e.turnState() != TurnState::Lost)
        fail(QStringLiteral("the resign button did not end the game as lost (%1)")
                 .arg(turnStateName(m_e.turnState())));
    return true;
}

RandomPlayer::Action RandomPlayer::fail(const QString &why)
{
    // Later faults are dropped, so the state dump shows the engine as it stood at the first one.
    if (m_error.isEmpty())
        m_error = why + QStringLiteral("\n") + dumpState(m_e);
    return None;
}

// Nothing is remembered between calls, so one player can be chosen several times in a row, as for
// a die choice and the move after it.
RandomPlayer *nextPlayer(RandomPlayer &a, RandomPlayer &b, const std::function<bool()> &pickA)
{
    if (a.wantsToAct() && b.wantsToAct())
        return pickA() ? &a : &b;
    if (a.wantsToAct())
        return &a;
    if (b.wantsToAct())
        return &b;
    return nullptr;
}

QString playerErrors(const RandomPlayer &a, const RandomPlayer &b)
{
    if (a.error().isEmpty() && b.error().isEmpty())
        return {};
    return QStringLiteral("player: ") + a.error() + b.error();
}

} // namespace tabla::testsupport
