/*
 * Carries records between two engines in one process and plays random games over that link.
 * Sending only stores a record, in the sender's outbox or encoded in its wire; the delivery
 * functions later take it out and call handleRecord on the other engine. Replies land in the
 * opposite store, so full delivery repeats until both are empty. runInterleaved drives everything
 * at once: players, resignations, chat, late deliveries, ticks and checks in each step.
 */
#include "enginepair.h"

#include <utility>

namespace tabla::testsupport {

// LoopbackHost ---------------------------------------------------------------------------

LoopbackHost::LoopbackHost(QString name)
    : RecordingHost(std::move(name))
{ }

void LoopbackHost::sendRecord(const Record &record)
{
    // The count and the transcript are kept in both modes. The base class, which stores the record
    // itself, is called only when records travel as values.
    ++records;
    if (transcript)
        transcript->push_back({ isA, record });
    if (!encoded) {
        RecordingHost::sendRecord(record);
        return;
    }
    const QByteArray bytes = encodeRecord(record);
    wire += bytes;
    if (logging)
        sentLog += bytes;
}

// EnginePair -----------------------------------------------------------------------------

EnginePair::EnginePair()
    : EnginePair(1, Records, QStringLiteral("Иван"), QStringLiteral("Петър"))
{ }

EnginePair::EnginePair(quint32 seed, Delivery delivery)
    : EnginePair(seed, delivery, QStringLiteral("Ана"), QStringLiteral("Борис"))
{ }

EnginePair::EnginePair(quint32 seed, Delivery delivery, const QString &nameA, const QString &nameB)
    : TwoCopies(seed)
    , seed(seed)
    , delivery(delivery)
    , hostA(nameA)
    , hostB(nameB)
    , a(&hostA)
    , b(&hostB)
{
    // WholeRecords also goes through the byte wire; only Records hands over values. The players
    // exist only in the byte modes.
    hostA.encoded = hostB.encoded = delivery != Records;
    hostB.isA = false;
    if (delivery != Records) {
        makePlayers(seed);
        misclickOneIn = 20;
        chatOneIn = 200;
    }
    a.drawBoard();
    b.drawBoard();
}

void EnginePair::keepTranscript()
{
    hostA.transcript = hostB.transcript = &transcript;
}

bool EnginePair::connect(const QString &name)
{
    gameName = name;
    a.setInitiator(true);
    b.setInitiator(false);
    // The handshake merely waits in A's host until deliver() carries it over and brings B's answer
    // back.
    a.sendHandshake(name, hostA.name);
    deliver();
    observe();
    return a.sessionActive() && b.sessionActive();
}

void EnginePair::place(const RowCounts &mineOfA, const RowCounts &partnersOfA)
{
    placeMirrored(a, b, mineOfA, partnersOfA);
}

bool EnginePair::resignAllowed(const Engine &e) const
{
    if (!resignAnyTime)
        return inFlight() == 0 && b.eventQueue().empty() && a.eventQueue().empty();
    // Looks for a "t" on its way to e. A record already partly fed to e's reader would be missed
    // by the search in the wire, so anything pending there forbids the resignation too.
    const LoopbackHost &partner = &e == &a ? hostB : hostA;
    const RecordReader &reader = &e == &a ? toA : toB;
    return reader.pending() == 0 && !partner.wire.contains(QByteArray("\x1bt\x1d"));
}

qsizetype EnginePair::inFlight() const
{
    // Adds up queued records and bytes alike, so the sum is useful only for telling zero from
    // non-zero.
    return hostA.outbox.size() + hostB.outbox.size() + hostA.wire.size() + hostB.wire.size()
        + toA.pending() + toB.pending();
}

bool EnginePair::deliver()
{
    if (delivery == Records) {
        deliverRecords();
        return true;
    }
    for (int guard = 0; guard < 100000 && (!hostA.wire.isEmpty() || !hostB.wire.isEmpty());
         ++guard) {
        deliverPiece(hostA);
        deliverPiece(hostB);
    }
    return true;
}

void EnginePair::deliverRecords()
{
    // A's answers to B's records refill an outbox that was just emptied, hence the outer loop.
    while (!hostA.outbox.isEmpty() || !hostB.outbox.isEmpty()) {
        while (!hostA.outbox.isEmpty())
            b.handleRecord(hostA.outbox.takeFirst());
        while (!hostB.outbox.isEmpty())
            a.handleRecord(hostB.outbox.takeFirst());
    }
}

void EnginePair::deliver(LoopbackHost &from, qsizetype maxBytes)
{
    if (from.wire.isEmpty() || maxBytes <= 0)
        return;
    Engine &to = &from == &hostA ? b : a;
    RecordReader &reader = &from == &hostA ? toB : toA;
    const QByteArray piece = from.wire.left(maxBytes);
    from.wire.remove(0, piece.size());
    // One piece may complete no record, one or several; the start of an unfinished record stays in
    // the reader until later bytes arrive.
    reader.feed(piece, [&](const Record &record) {
        note(QStringLiteral("%1 <- %2")
                 .arg(QLatin1String(nameOf(to)), QString::fromLatin1(record.command)));
        to.handleRecord(record);
    });
    observe();
}

void EnginePair::deliverPiece(LoopbackHost &from)
{
    switch (delivery) {
    case ByteByByte:
        deliver(from, 1);
        break;
    case Records:
    case WholeRecords:
        deliver(from, from.wire.size());
        break;
    case RandomCuts:
        // About a quarter of the reads carry a single byte, the others up to 48, so cuts fall
        // inside records as well as between them.
        deliver(from, uniform(0, 3) == 0 ? 1 : uniform(1, 48));
        break;
    }
}

void EnginePair::afterTick()
{
    // Whole records arrive with the next tick, as a connection's reads would.
    if (delivery == Records)
        deliverRecords();
}

void EnginePair::tickAlone(Engine &e, const std::function<bool()> &running, int maxTicks)
{
    // Ticks e directly, without afterTick, so what e sends stays undelivered until the caller
    // delivers it.
    for (int i = 0; i < maxTicks && running(); ++i) {
        e.tick();
        observe();
    }
}

QString EnginePair::describeSetup() const
{
    return QStringLiteral("seed %1, game \"%2\", ").arg(seed).arg(gameName);
}

QString EnginePair::runInterleaved(int games, long long maxTicks)
{
    // Three games get 3 * 40000 + 10000 = 130000 steps. The run needs the players, so the pair
    // must have been built with a byte delivery.
    if (maxTicks == 0)
        maxTicks = 40000LL * games + 10000;
    int waitA = 0, waitB = 0;
    int stallA = 0, stallB = 0; // steps during which a direction delivers nothing
    for (long long step = 0; step < maxTicks; ++step) {
        // Stop at a settled moment with the same number of games scored on both copies
        // (one of them may already have scored a further game that the other has not).
        if (gamesDoneA >= games && gamesDoneA == gamesDoneB && quiescent())
            return {};
        // When A acts, B is not asked in that step and its pause does not count down.
        if (actAfterPause(*playerA, waitA) || actAfterPause(*playerB, waitB)) {
            const QString bad = playerErrors(*playerA, *playerB);
            if (!bad.isEmpty())
                return bad + QStringLiteral("\n") + describe();
        }
        if (uniform(0, 99) == 0)
            (uniform(0, 1) ? *playerA : *playerB).misclick();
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

bool EnginePair::actAfterPause(RandomPlayer &p, int &wait)
{
    if (!p.wantsToAct()) {
        // Drawn anew in every step without something to do, so the last draw before the turn comes
        // is the one that counts. With a wait of 2, two steps pass and the player acts in the
        // third.
        wait = uniform(0, 3) == 0 ? 0 : uniform(0, 40);
        return false;
    }
    if (wait-- > 0)
        return false;
    actFor(p);
    wait = uniform(0, 25);
    return true;
}

void EnginePair::deliverLate(LoopbackHost &from, int &stall)
{
    if (stall > 0) {
        --stall;
        return;
    }
    // A stall of 5 silences this step and the five after it. Otherwise about 40 steps in 100
    // deliver one piece.
    if (uniform(0, 99) < 3)
        stall = uniform(5, 120);
    else if (uniform(0, 99) < 40)
        deliverPiece(from);
}

} // namespace tabla::testsupport
