#include "twocopies.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tabla::testsupport {

void seedDice(Engine &e, quint32 seed)
{
    auto rng = std::make_shared<std::mt19937>(seed);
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
    const bool switchDie = e.dice().dieAttached && dice.size() == 2 && chance(switchDiePerMille);
    if (!e.dice().dieAttached || switchDie) {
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
        const int y = uniform(std::min(r.baseY, r.farY), std::max(r.baseY, r.farY));
        e.movePointerOnBoard(x, y);
    } else {
        const int id = e.topChecker(row);
        const QImage &picture = e.view().checker[id].picture;
        const int w = picture.isNull() ? 1 : picture.width();
        const int h = picture.isNull() ? 1 : picture.height();
        e.movePointerOnChecker(id, uniform(0, w - 1), uniform(0, h - 1));
    }
}

int RandomPlayer::uniform(int lo, int hi)
{
    return lo >= hi ? lo : std::uniform_int_distribution<int>(lo, hi)(m_rng);
}

void RandomPlayer::hoverSomewhere()
{
    if (!chance(200))
        return;
    m_e.movePointerOnBoard(
        uniform(-5, m_e.geometry().boardWidth + 5), uniform(-5, m_e.geometry().boardHeight + 5));
}

bool RandomPlayer::tryResign(int perMille)
{
    if (perMille <= 0 || !m_e.view().resignEnabled || !chance(perMille))
        return false;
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
    if (m_error.isEmpty())
        m_error = why + QStringLiteral("\n") + dumpState(m_e);
    return None;
}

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
    m_wasOverA = a.animation().gameOverShowing;
    m_wasOverB = false;
}

void GameTally::watch(const Engine &e, bool &wasOver, std::vector<GameEnd> &ends, int &done)
{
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
    const size_t n = size_t(std::min(gamesDoneA, gamesDoneB)); // games scored on both
    for (size_t i = 0; i < n && i < endsA.size() && i < endsB.size(); ++i) {
        // Both copies decide the mars from the loser's tray, each on its own board.
        const bool marsA = endsA[i].won ? endsA[i].partnerTray == 0 : endsA[i].myTray == 0;
        const bool marsB = endsB[i].won ? endsB[i].partnerTray == 0 : endsB[i].myTray == 0;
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

// LoopbackHost ---------------------------------------------------------------------------

LoopbackHost::LoopbackHost(QString name)
    : RecordingHost(std::move(name))
{ }

void LoopbackHost::sendRecord(const Record &record)
{
    const QByteArray bytes = encodeRecord(record);
    wire += bytes;
    if (logging)
        sentLog += bytes;
    ++records;
}

// TwoCopies ------------------------------------------------------------------------------

TwoCopies::TwoCopies(quint32 seed, Cuts cuts)
    : seed(seed)
    , cuts(cuts)
    , hostA(QStringLiteral("Ана"))
    , hostB(QStringLiteral("Борис"))
    , a(&hostA)
    , b(&hostB)
    , playerA(a, seed * 7919u + 1)
    , playerB(b, seed * 7919u + 2)
    , m_rng(seed)
{
    seedDice(a, seed * 104729u + 11);
    seedDice(b, seed * 104729u + 13);
    a.drawBoard();
    b.drawBoard();
    playerA.mayResign = [this] { return resignAllowed(a); };
    playerB.mayResign = [this] { return resignAllowed(b); };
}

void TwoCopies::connect(const QString &name)
{
    gameName = name;
    a.setInitiator(true);
    b.setInitiator(false);
    a.sendHandshake(name, hostA.name);
    pumpAll();
    observe();
}

bool TwoCopies::resignAllowed(const Engine &e) const
{
    if (!resignAnyTime)
        return inFlight() == 0 && b.eventQueue().empty() && a.eventQueue().empty();
    const LoopbackHost &partner = &e == &a ? hostB : hostA;
    const RecordReader &reader = &e == &a ? toA : toB;
    return reader.pending() == 0 && !partner.wire.contains(QByteArray("\x1bt\x1d"));
}

void TwoCopies::note(const QString &line)
{
    recent << QStringLiteral("[%1] %2").arg(ticks).arg(line);
    if (recent.size() > 80)
        recent.removeFirst();
}

qsizetype TwoCopies::inFlight() const
{
    return hostA.wire.size() + hostB.wire.size() + toA.pending() + toB.pending();
}

void TwoCopies::deliver(LoopbackHost &from, qsizetype maxBytes)
{
    if (from.wire.isEmpty() || maxBytes <= 0)
        return;
    Engine &to = &from == &hostA ? b : a;
    RecordReader &reader = &from == &hostA ? toB : toA;
    const QByteArray piece = from.wire.left(maxBytes);
    from.wire.remove(0, piece.size());
    reader.feed(piece, [&](const Record &record) {
        note(QStringLiteral("%1 <- %2")
                 .arg(&to == &a ? "A" : "B", QString::fromLatin1(record.command)));
        to.handleRecord(record);
    });
    observe();
}

void TwoCopies::deliverPiece(LoopbackHost &from)
{
    switch (cuts) {
    case ByteByByte:
        deliver(from, 1);
        break;
    case WholeRecords:
        deliver(from, from.wire.size());
        break;
    case RandomCuts:
        deliver(from, uniform(0, 3) == 0 ? 1 : uniform(1, 48));
        break;
    }
}

void TwoCopies::pumpAll()
{
    for (int guard = 0; guard < 100000 && (!hostA.wire.isEmpty() || !hostB.wire.isEmpty());
         ++guard) {
        deliverPiece(hostA);
        deliverPiece(hostB);
    }
}

void TwoCopies::tick()
{
    if (a.timerEnabled())
        a.tick();
    observe();
    if (b.timerEnabled())
        b.tick();
    observe();
    ++ticks;
}

void TwoCopies::tickAlone(Engine &e, const std::function<bool()> &running, int maxTicks)
{
    for (int i = 0; i < maxTicks && running(); ++i) {
        e.tick();
        observe();
    }
}

bool TwoCopies::quiescent() const
{
    return inFlight() == 0 && isIdle(a) && isIdle(b);
}

QString TwoCopies::checkAlways() const
{
    // Both copies judge every record of the other by the rules; honest copies are never
    // refused.
    for (const Engine *e : { &a, &b }) {
        if (!e->partnerFault().isEmpty())
            return QStringLiteral("copy %1 refused its partner: %2 (at %3)")
                .arg(e == &a ? QLatin1Char('A') : QLatin1Char('B'))
                .arg(e->partnerFault(), e->referee().position().toText());
    }
    if (isPlaying(a.turnState()) && isPlaying(b.turnState()))
        return QStringLiteral("both copies play at once: %1 / %2")
            .arg(turnStateName(a.turnState()), turnStateName(b.turnState()));
    if (a.turnState() == TurnState::Throw && b.turnState() == TurnState::Throw
        && !(a.firstThrowPhase() && b.firstThrowPhase()))
        return QStringLiteral("both copies are to throw outside the opening throws");
    return checkGameEnds();
}

QString TwoCopies::checkQuiescent()
{
    ++checks;
    QString out = checkAlways();
    if (out.isEmpty())
        out = checkQuietCopies(a, b);
    if (out.isEmpty())
        out = checkGamesDone();
    return out;
}

QString TwoCopies::describe() const
{
    return QStringLiteral("seed %1, game \"%2\", ").arg(seed).arg(gameName)
        + describeGames(a, b, ticks) + QStringLiteral("recent:\n  ")
        + recent.join(QStringLiteral("\n  "));
}

RandomPlayer::Action TwoCopies::actFor(RandomPlayer &p)
{
    Engine &e = &p == &playerA ? a : b;
    const RandomPlayer::Action done = p.act();
    const char *who = &p == &playerA ? "A" : "B";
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
    observe();
    return done;
}

QString TwoCopies::settle(int maxTicks)
{
    for (int i = 0; i < maxTicks; ++i) {
        pumpAll();
        if (bothSettled(a, b) && inFlight() == 0)
            return {};
        tick();
        const QString bad = checkAlways();
        if (!bad.isEmpty())
            return bad;
    }
    return QStringLiteral("the copies did not settle within %1 ticks").arg(maxTicks);
}

QString TwoCopies::runLockstep(int games, long long maxActions)
{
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
        RandomPlayer *p = nextPlayer(playerA, playerB, [this] { return uniform(0, 1) == 1; });
        if (!p) {
            bad = QStringLiteral("no player can act");
            break;
        }
        if (uniform(0, 19) == 0)
            (p == &playerA ? playerB : playerA).misclick();
        if (uniform(0, 199) == 0)
            chat(uniform(0, 1) ? a : b);
        actFor(*p);
        bad = playerErrors(playerA, playerB);
        if (!bad.isEmpty())
            break;
        bad = settle();
    }
    if (bad.isEmpty() && (gamesDoneA < games || gamesDoneB < games))
        bad = QStringLiteral("games did not finish within the action bound");
    return bad.isEmpty() ? QString() : bad + QStringLiteral("\n") + describe();
}

QString TwoCopies::runInterleaved(int games, long long maxTicks)
{
    if (maxTicks == 0)
        maxTicks = 40000LL * games + 10000;
    int waitA = 0, waitB = 0;
    int stallA = 0, stallB = 0; // steps during which a direction delivers nothing
    for (long long step = 0; step < maxTicks; ++step) {
        // Stop at a settled moment with the same number of games scored on both copies
        // (one of them may already have scored a further game that the other has not).
        if (gamesDoneA >= games && gamesDoneA == gamesDoneB && quiescent())
            return {};
        if (actAfterPause(playerA, waitA) || actAfterPause(playerB, waitB)) {
            const QString bad = playerErrors(playerA, playerB);
            if (!bad.isEmpty())
                return bad + QStringLiteral("\n") + describe();
        }
        if (uniform(0, 99) == 0)
            (uniform(0, 1) ? playerA : playerB).misclick();
        if (resignAnyTime && uniform(0, 2999) == 0) {
            // A resignation while the partner is playing.
            Engine &e = uniform(0, 1) ? a : b;
            if (e.turnState() == TurnState::Waiting && !e.animation().gameOverShowing
                && e.view().resignEnabled && resignAllowed(e)) {
                e.resign();
                note(QStringLiteral("%1 resigns while waiting").arg(&e == &a ? "A" : "B"));
                observe();
            }
        }
        if (uniform(0, 999) == 0)
            chat(uniform(0, 1) ? a : b);
        deliverLate(hostA, stallA);
        deliverLate(hostB, stallB);
        tick();
        QString bad = checkAlways();
        if (bad.isEmpty() && quiescent())
            bad = checkQuiescent();
        if (!bad.isEmpty())
            return bad + QStringLiteral("\n") + describe();
    }
    return QStringLiteral("games did not finish within %1 ticks\n").arg(maxTicks) + describe();
}

void TwoCopies::chat(Engine &from)
{
    QStringList &sent = &from == &a ? chatFromA : chatFromB;
    const QString line = QStringLiteral("ред %1: добра игра!").arg(sent.size() + 1);
    sent << line;
    from.sendChat(line);
}

int TwoCopies::uniform(int lo, int hi)
{
    return lo >= hi ? lo : std::uniform_int_distribution<int>(lo, hi)(m_rng);
}

bool TwoCopies::actAfterPause(RandomPlayer &p, int &wait)
{
    if (!p.wantsToAct()) {
        wait = uniform(0, 3) == 0 ? 0 : uniform(0, 40);
        return false;
    }
    if (wait-- > 0)
        return false;
    actFor(p);
    wait = uniform(0, 25);
    return true;
}

void TwoCopies::deliverLate(LoopbackHost &from, int &stall)
{
    if (stall > 0) {
        --stall;
        return;
    }
    if (uniform(0, 99) < 3)
        stall = uniform(5, 120);
    else if (uniform(0, 99) < 40)
        deliverPiece(from);
}

} // namespace tabla::testsupport
