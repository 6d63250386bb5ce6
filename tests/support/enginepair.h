// Two engines joined in memory, without sockets: the in-memory variant of TwoCopies.
//
// Each copy's host is a LoopbackHost. A scripted pair (EnginePair()) hands every record over
// whole, as a value, in order, after every tick and by deliver(), never from inside the
// sender's call, so each copy finishes what it is doing before the other sees the record, as
// over a real connection; its hosts keep every record sent. A random pair (EnginePair(seed,
// delivery)) encodes the records into a byte wire that the scenario cuts into reads (random
// cuts, one byte at a time, or whole records) for the other copy's RecordReader, and gives
// each copy a seeded random player; long runs keep no records, only counts.
#pragma once

#include "boardfixture.h"
#include "engine/engine.h"
#include "protocol/record.h"
#include "recordinghost.h"
#include "twocopies.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tabla::testsupport {

// One record as a copy of a pair wrote it.
struct SentRecord
{
    bool fromA;
    Record record;
};

// A recording host whose records travel to the other copy: as values in the outbox (and kept
// in sent), or encoded into the byte wire (kept only as counts, and as bytes while logging).
class LoopbackHost : public RecordingHost
{
public:
    explicit LoopbackHost(QString name = QStringLiteral("NoName"));

    bool encoded = true; // records go into wire; otherwise into outbox and sent
    QByteArray wire; // encoded records not yet delivered
    QByteArray sentLog; // every byte ever sent, when logging is on
    bool logging = false;
    int records = 0;
    // Where every record of both copies is written in the shared order, when set.
    std::vector<SentRecord> *transcript = nullptr;
    bool isA = true;

    void sendRecord(const Record &record) override;
};

class EnginePair : public TwoCopies
{
public:
    enum Delivery { Records, WholeRecords, RandomCuts, ByteByByte };

    // Scripted: no players, dice as the test sets them; hosts named Иван and Петър.
    EnginePair();
    // Random: seeded dice and players; hosts named Ана and Борис.
    explicit EnginePair(quint32 seed, Delivery delivery = RandomCuts);

    const quint32 seed;
    Delivery delivery;
    LoopbackHost hostA, hostB;
    Engine a, b;
    RecordReader toA, toB; // the readers of A's and B's incoming connection
    QString gameName;

    // Every record both copies send from now on, in the order they were written.
    std::vector<SentRecord> transcript;
    void keepTranscript();

    // The session starts: A sends its handshake, B answers from handleRecord; true when both
    // run a session.
    bool connect(const QString &name);
    // The same position on both copies, given in a's view.
    void place(const RowCounts &mineOfA, const RowCounts &partnersOfA);

    // Resignations come only when the partner has played back everything (the default), or
    // at any moment (resignAnyTime): with this copy's moves still on their way or waiting to
    // be played back, with the partner's records of the game still on their way here, and
    // at the start of a new game that the partner's copy has not set up yet. Never while the
    // partner's own resignation is on its way here: when both resign at once and the second
    // "t" arrives after the first resigner has already scored the game, nothing in the
    // protocol can settle who lost.
    bool resignAnyTime = false;
    bool resignAllowed(const Engine &e) const override;

    qsizetype inFlight() const override;
    // Delivers everything both ways (replies included): whole records, or piece by piece.
    bool deliver() override;
    // Hands at most maxBytes of from's byte wire to the other copy, in one read.
    void deliver(LoopbackHost &from, qsizetype maxBytes);
    // One read's worth of from's byte wire, cut as the pair's delivery says.
    void deliverPiece(LoopbackHost &from);

    // Only e's timer runs (the other copy's is slow) while running() holds, for at most
    // maxTicks ticks; the games are tallied after each tick.
    void tickAlone(Engine &e, const std::function<bool()> &running, int maxTicks);

    // Interleaved: both copies tick all the time, records arrive late and in pieces, and
    // each player acts after a random pause, also while the other copy is still animating.
    QString runInterleaved(int games, long long maxTicks = 0);

protected:
    const Engine &copy(Side side) const override { return side == Side::A ? a : b; }
    void afterTick() override;
    QString describeSetup() const override;

private:
    EnginePair(quint32 seed, Delivery delivery, const QString &nameA, const QString &nameB);

    void deliverRecords();
    bool actAfterPause(RandomPlayer &p, int &wait);
    void deliverLate(LoopbackHost &from, int &stall);
};

} // namespace tabla::testsupport
