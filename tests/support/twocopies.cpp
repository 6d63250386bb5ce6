/*
 * Runs two engines against each other and checks that they stay in agreement. runLockstep()
 * repeats one player's action followed by settle(), which delivers records and ticks both copies
 * until nothing is left to do. observe() feeds GameTally, which turns each copy's gameOverShowing
 * flag into a list of ended games and a count of completed ones. The wire itself comes from the
 * virtual inFlight() and deliver(). makePlayers() has to come before runLockstep(), which
 * dereferences both players.
 */
#include "twocopies.h"

#include "enginescript.h"

#include <algorithm>

namespace tabla::testsupport {

// GameTally ------------------------------------------------------------------------------

void GameTally::observeGames(const Engine &a, const Engine &b)
{
    watch(a, m_wasOverA, endsA, gamesDoneA);
    watch(b, m_wasOverB, endsB, gamesDoneB);
}

void GameTally::restartTally(const Engine &a)
{
    endsA.clear();
    endsB.clear();
    gamesDoneA = gamesDoneB = 0;
    // A period already running on A is taken as seen, so the next observeGames() adds no entry for
    // it.
    m_wasOverA = a.animation().gameOverShowing;
    m_wasOverB = false;
}

// Compares the flag with its value at the last call: going on adds an entry, staying on refreshes
// it, going off counts the game as completed. A period that began and ended between two calls
// would go unseen, which is why the engines are observed so often.
void GameTally::watch(const Engine &e, bool &wasOver, std::vector<GameEnd> &ends, int &done)
{
    // The trays enter as 0 and are filled in by the next block within this same call.
    if (e.animation().gameOverShowing && !wasOver)
        ends.push_back({ e.turnState() == TurnState::Won, 0, 0, e.gameMode() });
    // A tally restarted during an end-of-game period has no entry for that game.
    if (e.animation().gameOverShowing && !ends.empty()) {
        // The result can still change during the period (two resignations at once are
        // settled when the second arrives); the trays are what the scoring will read.
        ends.back().won = e.turnState() == TurnState::Won;
        ends.back().myTray = e.checkerCount(MyTray);
        ends.back().partnerTray = e.checkerCount(PartnerTray);
    }
    if (!e.animation().gameOverShowing && wasOver) {
        ++done;
        if (!ends.empty())
            ends.back().won = e.turnState() == TurnState::Throw; // the winner begins the next game
    }
    wasOver = e.animation().gameOverShowing;
}

QString GameTally::checkGameEnds() const
{
    // One copy may be a game ahead, and the entry of a game still in its end period can change, so
    // the comparison stops at the smaller count.
    const size_t n = size_t(std::min(gamesDoneA, gamesDoneB)); // games scored on both
    for (size_t i = 0; i < n && i < endsA.size() && i < endsB.size(); ++i) {
        // Both copies decide the mars from the loser's tray, each on its own board.
        const bool marsA = endsA[i].won ? endsA[i].partnerTray == 0 : endsA[i].myTray == 0;
        const bool marsB = endsB[i].won ? endsB[i].partnerTray == 0 : endsB[i].myTray == 0;
        // If A won and sees partnerTray 0 while B lost with myTray 1, marsA is true and marsB
        // false, and the message names A.
        if (endsA[i].won != endsB[i].won && marsA != marsB)
            return QStringLiteral("game %1: only %2 counts it as a mars")
                .arg(i + 1)
                .arg(marsA ? "A" : "B");
        if (endsA[i].won == endsB[i].won)
            return QStringLiteral("game %1 ended as %2 on both copies")
                .arg(i + 1)
                .arg(endsA[i].won ? "won" : "lost");
    }
    return {};
}

QString GameTally::checkGamesDone() const
{
    if (gamesDoneA != gamesDoneB)
        return QStringLiteral("games completed differ: %1 vs %2").arg(gamesDoneA).arg(gamesDoneB);
    return {};
}

QString GameTally::describeGames(const Engine &a, const Engine &b, long long tick) const
{
    return QStringLiteral("games done %1/%2, tick %3\nA: %4B: %5")
        .arg(gamesDoneA)
        .arg(gamesDoneB)
        .arg(tick)
        .arg(dumpState(a), dumpState(b));
}

// TwoCopies ------------------------------------------------------------------------------

TwoCopies::TwoCopies(quint32 seed)
    : m_seed(seed)
    , m_rng(seed)
{ }

void TwoCopies::tickCopy(Side side)
{
    Engine &e = side == Side::A ? engineA() : engineB();
    if (e.timerEnabled())
        e.tick();
}

void TwoCopies::tick(int count)
{
    // Each copy is observed right after its own tick. The tick number goes up before afterTick(),
    // so notes made there carry the new number.
    for (int i = 0; i < count; ++i) {
        tickCopy(Side::A);
        observe();
        tickCopy(Side::B);
        observe();
        ++ticks;
        afterTick();
    }
}

bool TwoCopies::tickUntil(const std::function<bool()> &done, int limit)
{
    // done() is asked before each tick and once more after the last, so a condition met by the
    // final tick still counts. With a limit of 0 it is asked once.
    for (int i = 0; i < limit; ++i) {
        if (done())
            return true;
        tick();
    }
    return done();
}

QString TwoCopies::settle(int maxTicks)
{
    // Delivery opens each round, so records sent by the last action or tick are handled before the
    // copies are judged.
    for (int i = 0; i < maxTicks; ++i) {
        if (!deliver())
            return QStringLiteral("records did not arrive (%1 in flight)").arg(inFlight());
        observe();
        // Settled engines are not enough: a record still on its way could set one going again.
        if (bothSettled(engineA(), engineB()) && inFlight() == 0)
            return {};
        tick();
        const QString bad = checkAlways();
        if (!bad.isEmpty())
            return bad;
    }
    return QStringLiteral("the copies did not settle within %1 ticks").arg(maxTicks);
}

bool TwoCopies::playRow(Engine &e, int row)
{
    // The qualified name is needed because this member hides the free function. Passing tick() as
    // the clock keeps the partner and the wire running during the move.
    return testsupport::playRow(e, row, [this] { tick(); });
}

void TwoCopies::makePlayers(quint32 seed)
{
    // The four generators get different seeds, so the copies do not throw the same dice. For seed
    // 1 the dice get 104740 and 104742 and the players 7920 and 7921; larger products wrap around
    // in 32 bits.
    seedDice(engineA(), seed * 104729u + 11);
    seedDice(engineB(), seed * 104729u + 13);
    playerA.emplace(engineA(), seed * 7919u + 1);
    playerB.emplace(engineB(), seed * 7919u + 2);
    // The lambdas go through the virtual resignAllowed(), so a variant's own rule applies. They
    // hold this, which is one reason the class must stay uncopyable.
    playerA->mayResign = [this] { return resignAllowed(engineA()); };
    playerB->mayResign = [this] { return resignAllowed(engineB()); };
}

bool TwoCopies::resignAllowed(const Engine &) const
{
    return inFlight() == 0;
}

RandomPlayer::Action TwoCopies::actFor(RandomPlayer &p)
{
    // The player is recognised by its address, so p has to be the object inside playerA or
    // playerB; another one would be taken for B's.
    Engine &e = &p == &*playerA ? engineA() : engineB();
    const RandomPlayer::Action done = p.act();
    const char *who = nameOf(e);
    switch (done) {
    case RandomPlayer::Threw:
        note(QStringLiteral("%1 throws %2-%3")
                 .arg(who)
                 .arg(e.dice().leftValue)
                 .arg(e.dice().rightValue));
        break;
    case RandomPlayer::Moved:
        note(QStringLiteral("%1 moves %2 -> %3 with %4")
                 .arg(who)
                 .arg(e.animation().moveFrom)
                 .arg(e.animation().moveTo)
                 .arg(e.dice().selectedValue));
        break;
    case RandomPlayer::Resigned:
        note(QStringLiteral("%1 resigns").arg(who));
        break;
    case RandomPlayer::AttachedDie:
        note(QStringLiteral("%1 attaches %2").arg(who).arg(e.dice().selectedValue));
        break;
    default:
        break;
    }
    // A resignation shows the end of the game at once, so the tally looks before the next tick.
    observe();
    return done;
}

// games is compared with the tally's running totals, not counted from this call, so a second call
// with the same number can return without an action.
QString TwoCopies::runLockstep(int games, long long maxActions)
{
    // The default bound grows with the number of games: 5 games allow 16000 actions.
    if (maxActions == 0)
        maxActions = 3000LL * games + 1000;
    QString bad = settle();
    for (long long n = 0; bad.isEmpty() && n < maxActions; ++n) {
        // Stop at a settled moment with the same number of games scored on both copies
        // (one of them may already have scored a further game that the other has not).
        if (gamesDoneA >= games && gamesDoneA == gamesDoneB && quiescent())
            return {};
        bad = checkQuiescent();
        if (!bad.isEmpty())
            break;
        RandomPlayer *p = nextPlayer(*playerA, *playerB, [this] { return uniform(0, 1) == 1; });
        if (!p) {
            bad = QStringLiteral("no player can act");
            break;
        }
        // With misclickOneIn at 10 the draw is 0..9 and 0 is a hit. A fault recorded by the
        // misclick is picked up by playerErrors() after the action below.
        if (misclickOneIn > 0 && uniform(0, misclickOneIn - 1) == 0)
            (p == &*playerA ? *playerB : *playerA).misclick();
        if (chatOneIn > 0 && uniform(0, chatOneIn - 1) == 0)
            chat(uniform(0, 1) ? engineA() : engineB());
        actFor(*p);
        bad = playerErrors(*playerA, *playerB);
        if (!bad.isEmpty())
            break;
        bad = settle();
    }
    // The last settle() may complete the games just as the bound runs out, so the counts are
    // looked at once more before this is called a failure.
    if (bad.isEmpty() && (gamesDoneA < games || gamesDoneB < games))
        bad = QStringLiteral("games did not finish within the action bound");
    return bad.isEmpty() ? QString() : bad + QStringLiteral("\n") + describe();
}

void TwoCopies::chat(Engine &from)
{
    QStringList &sent = &from == &engineA() ? chatFromA : chatFromB;
    // The number comes from the sender's own list, so the lines of one copy count up from 1 and
    // differ from each other.
    const QString line = QStringLiteral("ред %1: добра игра!").arg(sent.size() + 1);
    sent << line;
    from.sendChat(line);
}

bool TwoCopies::quiescent() const
{
    return inFlight() == 0 && isIdle(engineA()) && isIdle(engineB());
}

QString TwoCopies::checkAlways() const
{
    const Engine &a = engineA();
    const Engine &b = engineB();
    // Both copies judge every record of the other by the rules; honest copies are never
    // refused.
    for (const Engine *e : { &a, &b }) {
        if (!e->partnerFault().isEmpty())
            return QStringLiteral("copy %1 refused its partner: %2 (at %3)")
                .arg(QLatin1String(nameOf(*e)))
                .arg(e->partnerFault(), e->referee().position().toText());
    }
    if (isPlaying(a.turnState()) && isPlaying(b.turnState()))
        return QStringLiteral("both copies play at once: %1 / %2")
            .arg(turnStateName(a.turnState()), turnStateName(b.turnState()));
    if (a.turnState() == TurnState::Throw && b.turnState() == TurnState::Throw
        && !(a.firstThrowPhase() && b.firstThrowPhase()))
        return QStringLiteral("both copies are to throw outside the opening throws");
    // The numbers of completed games may differ for a while between ticks, so comparing them is
    // left to checkQuiescent().
    return checkGameEnds();
}

QString TwoCopies::checkQuiescent()
{
    ++checks;
    QString out = checkAlways();
    // The first complaint is kept, and the later checks run on copies that passed the earlier
    // ones.
    if (out.isEmpty())
        out = checkQuietCopies(engineA(), engineB());
    if (out.isEmpty())
        out = checkGamesDone();
    return out;
}

void TwoCopies::note(const QString &line)
{
    recent << QStringLiteral("[%1] %2").arg(ticks).arg(line);
    // Dropping the oldest line above 80 keeps the report of a long run to its latest actions.
    if (recent.size() > 80)
        recent.removeFirst();
}

QString TwoCopies::describe() const
{
    QString out = describeSetup() + describeGames(engineA(), engineB(), ticks);
    if (!recent.isEmpty())
        out += QStringLiteral("recent:\n  ") + recent.join(QStringLiteral("\n  "));
    return out;
}

// Draws from the pair's own m_rng, so choosing who acts or whether to chat takes nothing from the
// sequences of the players or dice.
int TwoCopies::uniform(int lo, int hi)
{
    return lo >= hi ? lo : std::uniform_int_distribution<int>(lo, hi)(m_rng);
}

} // namespace tabla::testsupport
