// The history of a session: every record a copy sent and received and every position of its
// board, in order, as two copies joined to each other play the opening of a game.
#include "enginechecks.h"
#include "enginepair.h"
#include "enginescript.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::testsupport;
using Kind = tabla::SessionHistory::Entry::Kind;

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void historyHoldsTheRecordsAndPositionsInOrder();
    void nextSessionStartsANewHistory();
    void recordFloodDoesNotGrowTheHistoryWithoutEnd();
};

void TestHistory::historyHoldsTheRecordsAndPositionsInOrder()
{
    EnginePair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    setDice(p.a, { 6, 5 });
    setDice(p.b, { 3, 1 });
    p.a.clickLeftDie();
    p.b.clickLeftDie();
    p.deliver();
    QVERIFY(p.tickUntil([&] { return p.a.turnState() == TurnState::Play && mayAct(p.a); }));
    // a won the opening with 6-5: 24 -> 18 with the 6, then 13 -> 8 with the 5.
    QVERIFY(p.playRow(p.a, 24));
    QVERIFY(p.playRow(p.a, 13));
    QVERIFY(p.tickUntil([&] { return bothSettled(p.a, p.b); }));

    // Every record one copy sent is in its history, and in the other's as received, in order.
    QCOMPARE(p.a.history().records(Kind::Sent), p.hostA.sent);
    QCOMPARE(p.b.history().records(Kind::Sent), p.hostB.sent);
    QCOMPARE(p.b.history().records(Kind::Received), p.hostA.sent);
    QCOMPARE(p.a.history().records(Kind::Received), p.hostB.sent);
    QVERIFY(p.hostA.sent.size() >= 5); // handshake, throw, two moves, hand-over of the turn
    // The initiator's history opens with its handshake, the partner's with the one received.
    QCOMPARE(p.a.history().entries().first().kind, Kind::Sent);
    QCOMPARE(p.b.history().entries().first().kind, Kind::Received);

    // The positions: the start, then one after each move, on both copies (each in its view).
    const auto start = model::Position::fromText(
        QStringLiteral("tabla 24:m2 19:p5 17:p3 13:m5 12:p5 8:m3 6:m5 1:p2"));
    const auto afterFirst = model::Position::fromText(
        QStringLiteral("tabla 24:m 19:p5 18:m 17:p3 13:m5 12:p5 8:m3 6:m5 1:p2"));
    const auto afterSecond = model::Position::fromText(
        QStringLiteral("tabla 24:m 19:p5 18:m 17:p3 13:m4 12:p5 8:m4 6:m5 1:p2"));
    QVERIFY(start && afterFirst && afterSecond);
    const QList<model::Position> expected { *start, *afterFirst, *afterSecond };
    QCOMPARE(p.a.history().positions(), expected);
    QList<model::Position> mirrored;
    for (const model::Position &pos : expected)
        mirrored << pos.mirrored();
    QCOMPARE(p.b.history().positions(), mirrored);
}

void TestHistory::nextSessionStartsANewHistory()
{
    EnginePair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    p.a.closeSession();
    p.b.closeSession();
    // Kept after the session ended, until the next one starts.
    QVERIFY(!p.a.history().entries().isEmpty());
    p.hostA.sent.clear();
    p.hostB.sent.clear();
    p.connect(QStringLiteral("Гюлбаара"));
    QCOMPARE(p.a.history().records(Kind::Sent), p.hostA.sent);
    QCOMPARE(p.b.history().records(Kind::Received), p.hostA.sent);
    QCOMPARE(p.b.history().records(Kind::Sent), p.hostB.sent);
    QCOMPARE(p.b.history().entries().first().kind, Kind::Received);
    QCOMPARE(p.a.history().positions(), { model::Position::start(model::GameMode::Gulbara) });
}

// A partner that sends records without end (here: records of no command the game knows, which
// change nothing) fills the history only up to its bound; the link's pulse is never kept.
void TestHistory::recordFloodDoesNotGrowTheHistoryWithoutEnd()
{
    EnginePair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    const qsizetype before = p.b.history().entries().size();
    p.b.handleRecord(protocol::beatRecord());
    QCOMPARE(p.b.history().entries().size(), before);

    Record junk;
    junk.setCommand("z");
    for (qsizetype i = before; i < SessionHistory::MaxEntries + 10; ++i)
        p.b.handleRecord(junk);
    QCOMPARE(p.b.history().entries().size(), SessionHistory::MaxEntries);
    QVERIFY(!p.b.history().complete());
    // What was kept is the start of the session, in order.
    QCOMPARE(p.b.history().entries().first().kind, Kind::Received);
    QCOMPARE(p.b.history().entries().last().record, junk);

    // The next session keeps a whole history again.
    p.a.closeSession();
    p.b.closeSession();
    p.connect(QStringLiteral("Гюлбаара"));
    QVERIFY(p.b.history().complete());
    QVERIFY(p.b.history().entries().size() < 100);
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
