// Two copies of the engine play whole games against each other through their records only.
// Whenever nothing moves and nothing is on its way, the two boards must show one position
// from the two sides, the turn must be with exactly one side, and both copies must show the
// same score with the numbers exchanged.
#include "enginepair.h"
#include "enginescript.h"

#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

// Interleaved drives records late and in pieces; InterleavedResignAnyTime also lets either
// player resign at any moment, with moves still on their way to the other copy.
enum Drive { Lockstep, Interleaved, InterleavedResignAnyTime };

// The mode of game k (0-based) of a session of the given name: the mixed series rotate after
// every game, every other name keeps its mode.
GameMode expectedMode(const QString &gameName, int k)
{
    if (gameName == QStringLiteral("Смесена табла без челеби")) {
        static const GameMode cycle[] = { GameMode::Tabla, GameMode::Gulbara, GameMode::Tapa };
        return cycle[k % 3];
    }
    if (gameName == QStringLiteral("Смесена табла с челеби")) {
        static const GameMode cycle[]
            = { GameMode::Tabla, GameMode::Gulbara, GameMode::Tapa, GameMode::Chelebi };
        return cycle[k % 4];
    }
    if (gameName == QStringLiteral("Гюлбаара"))
        return GameMode::Gulbara;
    if (gameName == QStringLiteral("Тапа"))
        return GameMode::Tapa;
    if (gameName == QStringLiteral("Челеби"))
        return GameMode::Chelebi;
    return GameMode::Tabla;
}

// The score the local player's labels must show after these game ends: a win is worth one
// point, two and a mars when the loser has borne off nothing; the first to reach 7 points
// takes the week and the four week counters start again.
struct Score
{
    int myWeeks = 0, partnerWeeks = 0, myMars = 0, partnerMars = 0;
    int myPoints = 0, partnerPoints = 0, myWeekMars = 0, partnerWeekMars = 0;

    void add(const EnginePair::GameEnd &end)
    {
        if (end.won) {
            const bool mars = end.partnerTray == 0;
            myPoints += mars ? 2 : 1;
            myWeekMars += mars;
            myMars += mars;
        } else {
            const bool mars = end.myTray == 0;
            partnerPoints += mars ? 2 : 1;
            partnerWeekMars += mars;
            partnerMars += mars;
        }
        if (myPoints >= 7)
            ++myWeeks;
        if (partnerPoints >= 7)
            ++partnerWeeks;
        if (myPoints >= 7 || partnerPoints >= 7)
            myPoints = partnerPoints = myWeekMars = partnerWeekMars = 0;
    }
    static QString pair(int m, int p) { return QStringLiteral("%1:%2").arg(m).arg(p); }
};

} // namespace

class TwoCopiesTest : public QObject
{
    Q_OBJECT

private slots:
    void wholeSessions_data();
    void wholeSessions();
    void handshakeStartsBothSessions();
    void winnersFirstMovesDuringLosersEndPeriodAreKept();
    void resignationRightAfterOwnBearOffScoresAlikeOnBothCopies();
    void throwArrivingDuringPartnersMoveDoesNotCutTheMoveShort();
    void winnersLastMoveStillQueuedWhenItsNewGameArrives();
    void winnersLastMoveQueuedBehindItsNewGameAndResignationIsScoredFirst();
    void staleRecordsOfAResignedGameAreNotPlayedInTheNext();
    void resignationRightAtTheNextGamesStartCountsForThatGame();
    void loserResigningTheNextGameDuringWinnersEndPeriodCountsForThatGame();
    void gameResignedBeforeThePartnerComparedOpeningThrowsHasNoOpeningInTheNext();

private:
    int m_totalGames = 0;
};

void TwoCopiesTest::wholeSessions_data()
{
    QTest::addColumn<QString>("gameName");
    QTest::addColumn<int>("drive");
    QTest::addColumn<int>("cuts");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("games");

    const QString names[] = {
        QStringLiteral("Обикновенна табла"),
        QStringLiteral("Гюлбаара"),
        QStringLiteral("Тапа"),
        QStringLiteral("Челеби"),
        QStringLiteral("Смесена табла без челеби"),
        QStringLiteral("Смесена табла с челеби"),
    };
    const char *tags[] = { "tabla", "gulbara", "tapa", "chelebi", "mixed", "mixed+chelebi" };
    quint32 seed = 1000;
    for (int i = 0; i < 6; ++i) {
        for (quint32 k = 0; k < 3; ++k) {
            ++seed;
            QTest::addRow("%s lockstep random cuts %u", tags[i], seed)
                << names[i] << int(Lockstep) << int(EnginePair::RandomCuts) << seed << 8;
            ++seed;
            QTest::addRow("%s interleaved random cuts %u", tags[i], seed)
                << names[i] << int(Interleaved) << int(EnginePair::RandomCuts) << seed << 8;
        }
        for (int k = 0; k < 2; ++k) {
            ++seed;
            QTest::addRow("%s interleaved resigning at any moment %u", tags[i], seed)
                << names[i] << int(InterleavedResignAnyTime) << int(EnginePair::RandomCuts) << seed
                << 8;
        }
        ++seed;
        QTest::addRow("%s lockstep byte by byte %u", tags[i], seed)
            << names[i] << int(Lockstep) << int(EnginePair::ByteByByte) << seed << 4;
        ++seed;
        QTest::addRow("%s interleaved byte by byte %u", tags[i], seed)
            << names[i] << int(Interleaved) << int(EnginePair::ByteByByte) << seed << 4;
    }
}

void TwoCopiesTest::wholeSessions()
{
    QFETCH(QString, gameName);
    QFETCH(int, drive);
    QFETCH(int, cuts);
    QFETCH(quint32, seed);
    QFETCH(int, games);

    EnginePair t(seed, EnginePair::Delivery(cuts));
    t.a.setAutoAttachChecked(seed % 3 != 0);
    t.b.setAutoAttachChecked(seed % 4 != 0);
    if (drive == InterleavedResignAnyTime) {
        t.resignAnyTime = true;
        t.playerA->resignPerMille = t.playerB->resignPerMille = 60;
    }
    t.connect(gameName);
    QVERIFY2(t.a.sessionActive() && t.b.sessionActive(), qPrintable(t.describe()));

    const QString failure = drive == Lockstep ? t.runLockstep(games) : t.runInterleaved(games);
    if (!failure.isEmpty())
        qWarning().noquote() << failure; // the whole trace; QVERIFY2 cuts long messages
    QVERIFY2(failure.isEmpty(), qPrintable(failure.left(300)));
    m_totalGames += games;

    // Each game ended as won on one copy and lost on the other, in the mode its place in
    // the session gives it.
    QCOMPARE(int(t.endsA.size()), t.gamesDoneA);
    QCOMPARE(int(t.endsB.size()), t.gamesDoneB);
    for (int k = 0; k < t.gamesDoneA; ++k) {
        QVERIFY2(
            t.endsA[k].won != t.endsB[k].won, qPrintable(QStringLiteral("game %1").arg(k + 1)));
        QCOMPARE(t.endsA[k].mode, expectedMode(gameName, k));
        QCOMPARE(t.endsB[k].mode, expectedMode(gameName, k));
        // A game ends when the winner has borne off all fifteen, or by a resignation.
        const EnginePair::GameEnd &e = t.endsA[k];
        QVERIFY(e.myTray <= 15 && e.partnerTray <= 15);
        QVERIFY2(!(e.myTray == 15 && e.partnerTray == 15), "both sides bore off everything");
    }
    QCOMPARE(t.a.gameMode(), expectedMode(gameName, t.gamesDoneA));
    QCOMPARE(t.a.view().gameNameLabel, shortLabel(expectedMode(gameName, t.gamesDoneA)));

    // The labels of both copies show the score that the game ends add up to.
    Score s;
    for (const auto &end : t.endsA)
        s.add(end);
    QCOMPARE(t.a.view().resultLabel, Score::pair(s.myWeeks, s.partnerWeeks));
    QCOMPARE(t.a.view().marsLabel, Score::pair(s.myMars, s.partnerMars));
    QCOMPARE(t.a.view().result7Label, Score::pair(s.myPoints, s.partnerPoints));
    QCOMPARE(t.a.view().mars7Label, Score::pair(s.myWeekMars, s.partnerWeekMars));
    QCOMPARE(t.b.view().resultLabel, Score::pair(s.partnerWeeks, s.myWeeks));
    QCOMPARE(t.b.view().marsLabel, Score::pair(s.partnerMars, s.myMars));
    QCOMPARE(t.b.view().result7Label, Score::pair(s.partnerPoints, s.myPoints));
    QCOMPARE(t.b.view().mars7Label, Score::pair(s.partnerWeekMars, s.myWeekMars));
    // Chat lines travel in the same stream as the game and arrive whole and in order.
    QCOMPARE(t.hostB.partnerLines, t.chatFromA);
    QCOMPARE(t.hostA.partnerLines, t.chatFromB);
    qDebug("%d games, %lld ticks, %d checks, moves %d/%d, resignations %d/%d, ignored clicks %d, "
           "chat %lld",
        games, t.ticks, t.checks, t.playerA->moves(), t.playerB->moves(), t.playerA->resignations(),
        t.playerB->resignations(), t.playerA->misclicks() + t.playerB->misclicks(),
        t.chatFromA.size() + t.chatFromB.size());
}

// The handshake alone, delivered one byte at a time, starts the session on both copies with
// the initiator's game name, and each copy learns the other's player name.
void TwoCopiesTest::handshakeStartsBothSessions()
{
    EnginePair t(7, EnginePair::ByteByByte);
    t.connect(QStringLiteral("Тапа"));
    QVERIFY(t.a.sessionActive());
    QVERIFY(t.b.sessionActive());
    QCOMPARE(t.a.gameMode(), GameMode::Tapa);
    QCOMPARE(t.b.gameMode(), GameMode::Tapa);
    QCOMPARE(t.a.view().gameNameLabel, QStringLiteral("Тапа"));
    QCOMPARE(t.b.view().gameNameLabel, QStringLiteral("Тапа"));
    QCOMPARE(t.hostA.remembered, QStringList { QStringLiteral("Борис") });
    QCOMPARE(t.hostB.remembered, QStringList { QStringLiteral("Ана") });
    QCOMPARE(t.a.turnState(), TurnState::Throw);
    QCOMPARE(t.b.turnState(), TurnState::Throw);
    QVERIFY2(boardsMirror(t.a, t.b).isEmpty(), qPrintable(boardsMirror(t.a, t.b)));
    QCOMPARE(t.a.checkerCount(24), 15);
    QCOMPARE(t.b.checkerCount(1), 15);
}

// The winner's copy may finish its end-of-game period before the loser's (its timer ran
// ahead, or the last record came late). What the winner then does in the new game (its
// "s", its throw, its first move) reaches the loser while the loser still shows the old
// game's result; none of it may be lost, or the two boards part for good.
void TwoCopiesTest::winnersFirstMovesDuringLosersEndPeriodAreKept()
{
    EnginePair t(4242, EnginePair::WholeRecords);
    t.a.setAutoAttachChecked(true);
    t.b.setAutoAttachChecked(true);
    t.connect(QStringLiteral("Обикновенна табла"));
    // Play the opening until A is to act, then A resigns: B wins.
    for (int guard = 0; guard < 200 && !t.playerA->wantsToAct(); ++guard) {
        QVERIFY(t.playerB->wantsToAct());
        t.playerB->resignPerMille = 0;
        t.playerB->act();
        QVERIFY2(t.settle().isEmpty(), qPrintable(t.describe()));
    }
    QVERIFY(t.a.view().resignEnabled || t.a.firstThrowPhase());
    if (!t.a.view().resignEnabled) {
        // Still in the opening throws: let A throw until somebody has won them.
        for (int guard = 0; guard < 200 && t.a.firstThrowPhase(); ++guard) {
            RandomPlayer &p = t.playerA->wantsToAct() ? *t.playerA : *t.playerB;
            p.resignPerMille = 0;
            p.act();
            QVERIFY2(t.settle().isEmpty(), qPrintable(t.describe()));
        }
    }
    QVERIFY(t.a.view().resignEnabled);
    t.a.resign();
    t.deliver();
    QVERIFY(t.b.animation().gameOverShowing);
    QCOMPARE(t.b.turnState(), TurnState::Won);

    // B's timer runs alone until its new game has started and B has thrown and moved.
    t.tickAlone(
        t.b, [&] { return t.b.animation().gameOverShowing; }, 200);
    QVERIFY(!t.b.animation().gameOverShowing);
    QCOMPARE(t.b.turnState(), TurnState::Throw);
    QVERIFY(t.a.animation().gameOverShowing);
    t.playerB->resignPerMille = 0;
    t.playerB->toggleAutoPerMille = 0;
    for (int actions = 0; actions < 20 && t.b.turnState() != TurnState::Waiting; ++actions) {
        t.playerB->act();
        QVERIFY2(t.playerB->error().isEmpty(), qPrintable(t.playerB->error()));
        t.tickAlone(
            t.b, [&] { return animating(t.b) || eventProcessable(t.b); }, 40);
    }
    QVERIFY2(t.playerB->moves() > 0, "B made no move in its new game");
    QVERIFY(t.a.animation().gameOverShowing); // A still shows the old game's result
    t.deliver(); // "s", the throw, the moves and "y" arrive now

    const QString bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QVERIFY2(boardsMirror(t.a, t.b).isEmpty(), qPrintable(boardsMirror(t.a, t.b) + t.describe()));
    QCOMPARE(t.a.turnState(), TurnState::Throw);
    QCOMPARE(t.b.turnState(), TurnState::Waiting);
}

// A player bears off a first checker and resigns while the partner's copy has not yet
// played that move back. Both copies must count the same result: one point, no mars,
// because a checker had been borne off when the player resigned.
void TwoCopiesTest::resignationRightAfterOwnBearOffScoresAlikeOnBothCopies()
{
    // Play games until A, on its own turn with nothing borne off yet, can bear a checker off.
    for (quint32 seed = 500; seed < 560; ++seed) {
        EnginePair t(seed, EnginePair::WholeRecords);
        t.connect(QStringLiteral("Гюлбаара"));
        t.playerA->resignPerMille = 0;
        t.playerB->resignPerMille = 0;
        t.playerA->toggleAutoPerMille = 0;
        t.playerB->toggleAutoPerMille = 0;
        for (int n = 0; n < 4000 && t.gamesDoneA == 0; ++n) {
            QVERIFY2(t.settle().isEmpty(), qPrintable(t.describe()));
            if (t.playerA->wantsToAct() && isPlaying(t.a.turnState()) && t.a.dice().dieAttached
                && t.a.checkerCount(MyTray) == 0) {
                int row = 0;
                for (int r = 1; r <= 6 && !row; ++r) {
                    if (t.a.canMove(r, t.a.dice().selectedValue)
                        && model::targetRow(r, t.a.dice().selectedValue) == MyTray)
                        row = r;
                }
                if (row) {
                    t.playerA->pointAt(row);
                    t.a.clickBoard();
                    QVERIFY(t.a.animation().moveAnimating);
                    // A's move runs to its end; B has the record but its timer is slow.
                    for (int i = 0; i < 30 && t.a.animation().moveAnimating; ++i)
                        t.a.tick();
                    QCOMPARE(t.a.checkerCount(MyTray), 1);
                    if (t.a.turnState() == TurnState::Waiting)
                        break; // the turn passed with that move: no resignation on the own turn
                    QCOMPARE(t.a.view().resignCaption, QStringLiteral("Отказвам се"));
                    t.deliver(); // B queued the move; its timer has not run yet
                    t.a.resign();
                    t.deliver();
                    QVERIFY2(t.settle().isEmpty(), qPrintable(t.describe()));
                    QCOMPARE(t.gamesDoneA, 1);
                    QCOMPARE(t.gamesDoneB, 1);
                    QCOMPARE(t.a.view().result7Label, QStringLiteral("0:1"));
                    QCOMPARE(t.b.view().result7Label, QStringLiteral("1:0"));
                    QCOMPARE(t.a.view().mars7Label, QStringLiteral("0:0"));
                    QCOMPARE(t.b.view().mars7Label, QStringLiteral("0:0"));
                    return;
                }
            }
            RandomPlayer &p = t.playerA->wantsToAct() ? *t.playerA : *t.playerB;
            p.act();
            QVERIFY2(p.error().isEmpty(), qPrintable(p.error()));
        }
    }
    QSKIP("no seed reached a first bear-off on A's own turn with a die left");
}

// The partner finishes a double that this copy handed over and then throws at once: its
// moves and its throw follow each other without a turn hand-over. A throw record that
// arrives while one of those moves is still being played back must not let the next queued
// move start over it: every move is applied, one after the other.
void TwoCopiesTest::throwArrivingDuringPartnersMoveDoesNotCutTheMoveShort()
{
    LoopbackHost host;
    Engine e(&host);
    e.drawBoard();
    e.setDiceSource([] { return 1; });
    auto receive = [&e](const QByteArray &bytes) {
        RecordReader reader;
        reader.feed(bytes, [&e](const Record &record) { e.handleRecord(record); });
    };
    auto record = [](const QByteArray &command) {
        Record m;
        m.setCommand(command);
        return encodeRecord(m);
    };
    auto tick = [&e](int n) {
        for (int i = 0; i < n && e.timerEnabled(); ++i)
            e.tick();
    };
    Record handshake;
    handshake.setCommand("a");
    handshake.setGameName(toWire(QStringLiteral("Гюлбаара")));
    handshake.setText("P");
    e.handleRecord(handshake);
    QCOMPARE(e.gameMode(), GameMode::Gulbara);
    // This partner is scripted for the timing of its records alone: it throws right after two
    // moves of its 6-6, as a copy finishing a double does, which the rules do not allow here.
    e.setUpReferee([](Referee &r) { r.stop(); });
    // Opening throws: the partner's 6-6 beats the local 1-1; the partner plays first.
    receive(record("f66"));
    e.clickLeftDie();
    tick(200);
    QCOMPARE(e.turnState(), TurnState::Waiting);
    QVERIFY(!e.firstThrowPhase());
    QCOMPARE(e.checkerCount(12), 15); // the partner's starting point in the local view

    receive(record("m24186")); // the partner's 24 -> 18 is local 12 -> 6
    tick(5); // the first move is being played back
    QVERIFY(e.animation().moveAnimating);
    receive(record("m24186") + record("n53"));
    tick(400);

    QVERIFY2(boardFault(e).isEmpty(), qPrintable(boardFault(e)));
    QCOMPARE(e.checkerCount(6), 2);
    QCOMPARE(e.checkerCount(12), 13);
}

// The winner bears off its last checker and its copy runs ahead: its end-of-game period is
// over and its "s" sent before the loser's copy has played that last move back. The loser
// gets the move and "s" together; it must still play the move, see the game lost, and score
// it like the winner.
void TwoCopiesTest::winnersLastMoveStillQueuedWhenItsNewGameArrives()
{
    for (quint32 seed = 900; seed < 930; ++seed) {
        EnginePair t(seed, EnginePair::WholeRecords);
        t.playerA->resignPerMille = 0;
        t.playerB->resignPerMille = 0;
        t.connect(QStringLiteral("Обикновенна табла"));
        for (int n = 0; n < 6000 && t.gamesDoneA == 0; ++n) {
            QVERIFY2(t.settle().isEmpty(), qPrintable(t.describe()));
            RandomPlayer &p = t.playerA->wantsToAct() ? *t.playerA : *t.playerB;
            Engine &w = &p == &*t.playerA ? t.a : t.b;
            Engine &l = &w == &t.a ? t.b : t.a;
            int row = 0;
            if (isPlaying(w.turnState()) && w.dice().dieAttached && w.checkerCount(MyTray) == 14) {
                for (int r = 1; r <= 6 && !row; ++r) {
                    if (w.canMove(r, w.dice().selectedValue))
                        row = r;
                }
            }
            if (!row) {
                p.act();
                QVERIFY2(p.error().isEmpty(), qPrintable(p.error()));
                continue;
            }
            p.pointAt(row);
            w.clickBoard();
            // Only the winner's timer runs until its next game is set up.
            t.tickAlone(
                w, [&] { return w.animation().moveAnimating || w.animation().gameOverShowing; },
                200);
            QCOMPARE(w.turnState(), TurnState::Throw);
            QCOMPARE(l.checkerCount(PartnerTray), 14); // the last move has not been played back
            t.deliver();
            const QString bad = t.settle();
            QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
            QCOMPARE(t.gamesDoneA, 1);
            QCOMPARE(t.gamesDoneB, 1);
            QCOMPARE(l.turnState(), TurnState::Waiting);
            QVERIFY2(boardsMirror(t.a, t.b).isEmpty(), qPrintable(boardsMirror(t.a, t.b)));
            QCOMPARE(l.view().result7Label, swappedScore(w.view().result7Label));
            QCOMPARE(l.view().mars7Label, swappedScore(w.view().mars7Label));
            return;
        }
    }
    QFAIL("no seed reached a last bear-off");
}

// The winner bears off its last checker, sets up the next game and gives that game up at
// once, all before the loser's copy has played the last move back: the move, "s" and "t"
// reach the loser in one read. The loser must count the move as played before the "s" (the
// old game is lost, scored for the winner) and the "t" as the resignation of the new game
// (won by the loser), in that order, as the winner's copy did.
void TwoCopiesTest::winnersLastMoveQueuedBehindItsNewGameAndResignationIsScoredFirst()
{
    EnginePair t(35, EnginePair::WholeRecords);
    t.connect(QStringLiteral("Обикновенна табла"));
    // A, to throw, has fourteen borne off and its last checker on row 1; B has borne off
    // three and keeps twelve at home.
    const RowCounts mineOfA = { { MyTray, 14 }, { 1, 1 } };
    const RowCounts partnersOfA = { { PartnerTray, 3 }, { 19, 12 } };
    placeMirrored(t.a, t.b, mineOfA, partnersOfA);
    for (Engine *e : { &t.a, &t.b }) {
        e->restoreOpening(false);
        e->setFirstTurn(false);
        e->setResignEnabled(true);
    }
    t.b.restoreTurnState(TurnState::Waiting);
    t.b.setReadyForEvent(true);
    setDice(t.a, { 6, 5 });
    t.a.clickLeftDie();
    QString bad = t.settle(); // A's throw lands on both copies
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QCOMPARE(t.a.turnState(), TurnState::Play);
    QVERIFY(t.a.dice().dieAttached);
    QCOMPARE(t.a.dice().selectedValue, 6);

    t.a.setRowUnderPointer(1);
    t.a.clickBoard(); // the last checker off
    // Only A's timer runs until its next game is set up.
    t.tickAlone(
        t.a, [&] { return t.a.animation().moveAnimating || t.a.animation().gameOverShowing; }, 200);
    QCOMPARE(t.a.turnState(), TurnState::Throw);
    QCOMPARE(t.a.view().result7Label, QStringLiteral("1:0")); // B had borne off: no mars
    QVERIFY(t.a.view().resignEnabled);
    t.a.resign(); // A gives the new game up with nothing borne off: a mars
    QCOMPARE(t.a.turnState(), TurnState::Lost);
    QCOMPARE(t.b.checkerCount(PartnerTray), 14); // B has not played the last move back
    QCOMPARE(t.b.turnState(), TurnState::Waiting);

    // The last move, "s" and "t" are on their way to B, in this order.
    const qsizetype move = t.hostA.wire.indexOf(QByteArray("\x1bm01286\x1d"));
    const qsizetype newGame = t.hostA.wire.indexOf(QByteArray("\x1bs\x1d"));
    const qsizetype resign = t.hostA.wire.indexOf(QByteArray("\x1bt\x1d"));
    QVERIFY(move >= 0 && move < newGame && newGame < resign);
    t.deliver(); // all three in one read
    bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QCOMPARE(t.gamesDoneA, 2);
    QCOMPARE(t.gamesDoneB, 2);
    QVERIFY(!t.endsB[0].won); // the old game: lost by B, with the winner's fifteen off
    QCOMPARE(t.endsB[0].partnerTray, 15);
    QVERIFY(t.endsB[1].won); // the resigned new game
    QCOMPARE(t.b.view().result7Label, QStringLiteral("2:1"));
    QCOMPARE(t.b.view().mars7Label, QStringLiteral("1:0"));
    QCOMPARE(t.a.view().result7Label, QStringLiteral("1:2"));
    QCOMPARE(t.a.view().mars7Label, QStringLiteral("0:1"));
    QCOMPARE(t.b.turnState(), TurnState::Throw); // B won the second game and begins the third
    QCOMPARE(t.a.turnState(), TurnState::Waiting);
    QVERIFY2(boardsMirror(t.a, t.b).isEmpty(), qPrintable(boardsMirror(t.a, t.b)));
}

// Plays fair lockstep turns until the opening throws are over and it is B's turn to throw.
static bool playUntilBIsToThrow(EnginePair &t)
{
    for (int n = 0; n < 2000; ++n) {
        if (!t.settle().isEmpty())
            return false;
        if (!t.b.firstThrowPhase() && t.b.turnState() == TurnState::Throw
            && t.a.turnState() == TurnState::Waiting)
            return true;
        RandomPlayer &p = t.playerA->wantsToAct() ? *t.playerA : *t.playerB;
        p.act();
        if (!p.error().isEmpty())
            return false;
    }
    return false;
}

// A resigns while B plays its turn, and B's records of that turn (its throw, its moves, its
// "y") are still on their way when A's end-of-game period is over and A has set up the next
// game. They belong to the resigned game: played in the new one they move B's checkers on
// the fresh board and give A a throw that is B's.
void TwoCopiesTest::staleRecordsOfAResignedGameAreNotPlayedInTheNext()
{
    EnginePair t(31, EnginePair::WholeRecords);
    t.playerA->resignPerMille = t.playerB->resignPerMille = 0;
    t.playerA->toggleAutoPerMille = t.playerB->toggleAutoPerMille = 0;
    t.connect(QStringLiteral("Обикновенна табла"));
    QVERIFY2(playUntilBIsToThrow(t), qPrintable(t.describe()));

    // B plays its whole turn; nothing of it reaches A yet.
    for (int n = 0; n < 200 && t.b.turnState() != TurnState::Waiting; ++n) {
        t.playerB->act();
        QVERIFY2(t.playerB->error().isEmpty(), qPrintable(t.playerB->error()));
        for (int i = 0; i < 40 && animating(t.b); ++i)
            t.b.tick();
    }
    QCOMPARE(t.b.turnState(), TurnState::Waiting);
    QVERIFY(t.hostB.wire.contains(QByteArray("\x1by\x1d")));

    QVERIFY(t.a.view().resignEnabled);
    t.a.resign();
    t.deliver(t.hostA, t.hostA.wire.size()); // "t": B wins
    QCOMPARE(t.b.turnState(), TurnState::Won);
    t.tickAlone(
        t.a, [&] { return t.a.animation().gameOverShowing; }, 200);
    QCOMPARE(t.a.turnState(), TurnState::Waiting); // A lost and waits for B's first throw
    QCOMPARE(t.a.checkerCount(24), 2);

    t.deliver(); // B's old turn arrives now
    const QString bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QVERIFY2(t.checkQuiescent().isEmpty(), qPrintable(t.checkQuiescent() + t.describe()));
    QCOMPARE(t.a.turnState(), TurnState::Waiting);
    QCOMPARE(t.b.turnState(), TurnState::Throw);
}

// The winner of a game sets up the next one before the loser's copy has ended the old one,
// and resigns that new game at once. The loser's copy gets "s" and "t" while it still shows
// the old result: the "t" is the resignation of the new game. Both copies must count one
// game won by each side.
void TwoCopiesTest::resignationRightAtTheNextGamesStartCountsForThatGame()
{
    EnginePair t(32, EnginePair::WholeRecords);
    t.playerA->resignPerMille = t.playerB->resignPerMille = 0;
    t.connect(QStringLiteral("Обикновенна табла"));
    QVERIFY2(playUntilBIsToThrow(t), qPrintable(t.describe()));

    t.b.resign(); // B gives up its game: A wins it with a mars
    t.deliver(t.hostB, t.hostB.wire.size());
    QCOMPARE(t.a.turnState(), TurnState::Won);
    t.tickAlone(
        t.a, [&] { return t.a.animation().gameOverShowing; }, 200);
    QCOMPARE(t.a.turnState(),
        TurnState::Throw); // A's next game has begun; B's copy still shows the old one
    QVERIFY(t.b.animation().gameOverShowing);
    QVERIFY(t.a.view().resignEnabled);
    t.a.resign(); // and A gives that one up at once
    t.deliver(); // "s" and "t" reach B during its end-of-game period

    const QString bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QCOMPARE(t.gamesDoneA, 2);
    QCOMPARE(t.gamesDoneB, 2);
    QCOMPARE(t.a.view().result7Label, QStringLiteral("2:2"));
    QCOMPARE(t.b.view().result7Label, QStringLiteral("2:2"));
    QCOMPARE(t.a.view().mars7Label, QStringLiteral("1:1"));
    QCOMPARE(t.b.view().mars7Label, QStringLiteral("1:1"));
    QCOMPARE(t.b.turnState(), TurnState::Throw); // B won the second game and begins the third
    QCOMPARE(t.a.turnState(), TurnState::Waiting);
}

// The mirror case: the loser's copy has set up the next game while the winner's copy still
// shows the old result, and the loser gives up that new game at once. Its "t" reaches the
// winner during the end-of-game period of the game the first "t" already decided, so it can
// only be the resignation of the next game: both copies count two games won by A.
void TwoCopiesTest::loserResigningTheNextGameDuringWinnersEndPeriodCountsForThatGame()
{
    EnginePair t(33, EnginePair::WholeRecords);
    t.playerA->resignPerMille = t.playerB->resignPerMille = 0;
    t.connect(QStringLiteral("Обикновенна табла"));
    QVERIFY2(playUntilBIsToThrow(t), qPrintable(t.describe()));

    t.b.resign(); // B gives up its game: A wins it with a mars
    t.deliver(t.hostB, t.hostB.wire.size());
    QCOMPARE(t.a.turnState(), TurnState::Won);
    t.tickAlone(
        t.b, [&] { return t.b.animation().gameOverShowing; }, 200);
    QCOMPARE(t.b.turnState(),
        TurnState::Waiting); // B's next game has begun; A still shows the old result
    QVERIFY(t.a.animation().gameOverShowing);
    QVERIFY(t.b.view().resignEnabled);
    t.b.resign(); // and B gives that one up too
    t.deliver(); // its "t" reaches A during A's end-of-game period

    const QString bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QCOMPARE(t.gamesDoneA, 2);
    QCOMPARE(t.gamesDoneB, 2);
    QCOMPARE(t.a.view().result7Label, QStringLiteral("4:0"));
    QCOMPARE(t.b.view().result7Label, QStringLiteral("0:4"));
    QCOMPARE(t.a.view().mars7Label, QStringLiteral("2:0"));
    QCOMPARE(t.b.view().mars7Label, QStringLiteral("0:2"));
    QCOMPARE(t.a.turnState(), TurnState::Throw);
    QCOMPARE(t.b.turnState(), TurnState::Waiting);
}

// A wins the opening throws and resigns at once; its opening throw and its "t" reach B in
// one read, so B never compares the opening throws. The next game has no opening throws:
// B, the winner, throws an ordinary throw and plays it, and the game goes on.
void TwoCopiesTest::gameResignedBeforeThePartnerComparedOpeningThrowsHasNoOpeningInTheNext()
{
    EnginePair t(34, EnginePair::WholeRecords);
    t.a.setDiceSource([] { return 6; });
    t.b.setDiceSource([] { return 1; });
    t.playerA->resignPerMille = t.playerB->resignPerMille = 0;
    t.playerA->toggleAutoPerMille = t.playerB->toggleAutoPerMille = 0;
    t.connect(QStringLiteral("Обикновенна табла"));

    t.b.clickLeftDie(); // B's opening 1-1
    for (int i = 0; i < 40 && t.b.timerEnabled(); ++i)
        t.b.tick();
    t.deliver(t.hostB, t.hostB.wire.size());
    t.a.clickLeftDie(); // A's opening 6-6 beats it
    for (int i = 0; i < 60 && animating(t.a) + eventProcessable(t.a) > 0; ++i)
        t.a.tick();
    for (int i = 0; i < 60 && t.a.turnState() != TurnState::Play; ++i)
        t.a.tick();
    QCOMPARE(t.a.turnState(), TurnState::Play);
    QVERIFY(!t.a.firstThrowPhase());
    QVERIFY(t.a.view().resignEnabled);
    t.a.resign();
    t.deliver(t.hostA, t.hostA.wire.size()); // "f66" and "t" together
    QCOMPARE(t.b.turnState(), TurnState::Won);

    QString bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QCOMPARE(t.gamesDoneB, 1);
    QCOMPARE(t.b.turnState(), TurnState::Throw);
    t.playerB->act(); // an ordinary throw of 1-1, played by B
    QVERIFY2(t.playerB->error().isEmpty(), qPrintable(t.playerB->error()));
    bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QCOMPARE(t.b.turnState(), TurnState::Play);
    QCOMPARE(t.a.turnState(), TurnState::Waiting);
    QVERIFY2(t.checkQuiescent().isEmpty(), qPrintable(t.checkQuiescent() + t.describe()));
}

QTEST_GUILESS_MAIN(TwoCopiesTest)
#include "tst_twocopies.moc"
