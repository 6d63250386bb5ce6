// Two copies of the engine play whole games against each other through their records only.
// Whenever nothing moves and nothing is on its way, the two boards must show one position
// from the two sides, the turn must be with exactly one side, and both copies must show the
// same score with the numbers exchanged.
#include "twocopies.h"
#include "wired_engines.h"

#include <QTest>

using namespace tabla;
using namespace tabla::testing;

namespace {

// Interleaved drives records late and in pieces; InterleavedResignAnyTime also lets either
// player resign at any moment, with moves still on their way to the other copy.
enum Drive { Lockstep, Interleaved, InterleavedResignAnyTime };

// The mode of game k (0-based) of a session of the given name: the mixed series rotate after
// every game, every other name keeps its mode.
TGameMode ExpectedMode(const QString &gameName, int k)
{
    if (gameName == QStringLiteral("Смесена табла без челеби")) {
        static const TGameMode cycle[] = { gmTabla, gmGulbara, gmTapa };
        return cycle[k % 3];
    }
    if (gameName == QStringLiteral("Смесена табла с челеби")) {
        static const TGameMode cycle[] = { gmTabla, gmGulbara, gmTapa, gmChelebi };
        return cycle[k % 4];
    }
    if (gameName == QStringLiteral("Гюлбаара"))
        return gmGulbara;
    if (gameName == QStringLiteral("Тапа"))
        return gmTapa;
    if (gameName == QStringLiteral("Челеби"))
        return gmChelebi;
    return gmTabla;
}

// The score the local player's labels must show after these game ends: a win is worth one
// point, two and a mars when the loser has borne off nothing; the first to reach 7 points
// takes the week and the four week counters start again.
struct Score
{
    int myWeeks = 0, partnerWeeks = 0, myMars = 0, partnerMars = 0;
    int myPoints = 0, partnerPoints = 0, myWeekMars = 0, partnerWeekMars = 0;

    void add(const TwoCopies::GameEnd &end)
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
                << names[i] << int(Lockstep) << int(TwoCopies::RandomCuts) << seed << 8;
            ++seed;
            QTest::addRow("%s interleaved random cuts %u", tags[i], seed)
                << names[i] << int(Interleaved) << int(TwoCopies::RandomCuts) << seed << 8;
        }
        for (int k = 0; k < 2; ++k) {
            ++seed;
            QTest::addRow("%s interleaved resigning at any moment %u", tags[i], seed)
                << names[i] << int(InterleavedResignAnyTime) << int(TwoCopies::RandomCuts) << seed
                << 8;
        }
        ++seed;
        QTest::addRow("%s lockstep byte by byte %u", tags[i], seed)
            << names[i] << int(Lockstep) << int(TwoCopies::ByteByByte) << seed << 4;
        ++seed;
        QTest::addRow("%s interleaved byte by byte %u", tags[i], seed)
            << names[i] << int(Interleaved) << int(TwoCopies::ByteByByte) << seed << 4;
    }
}

void TwoCopiesTest::wholeSessions()
{
    QFETCH(QString, gameName);
    QFETCH(int, drive);
    QFETCH(int, cuts);
    QFETCH(quint32, seed);
    QFETCH(int, games);

    TwoCopies t(seed, TwoCopies::Cuts(cuts));
    t.a.AutoAttachChecked = seed % 3 != 0;
    t.b.AutoAttachChecked = seed % 4 != 0;
    if (drive == InterleavedResignAnyTime) {
        t.resignAnyTime = true;
        t.playerA.resignPerMille = t.playerB.resignPerMille = 60;
    }
    t.connect(gameName);
    QVERIFY2(t.a.SessionActive && t.b.SessionActive, qPrintable(t.describe()));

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
        QCOMPARE(t.endsA[k].mode, ExpectedMode(gameName, k));
        QCOMPARE(t.endsB[k].mode, ExpectedMode(gameName, k));
        // A game ends when the winner has borne off all fifteen, or by a resignation.
        const TwoCopies::GameEnd &e = t.endsA[k];
        QVERIFY(e.myTray <= 15 && e.partnerTray <= 15);
        QVERIFY2(!(e.myTray == 15 && e.partnerTray == 15), "both sides bore off everything");
    }
    QCOMPARE(t.a.GameMode, ExpectedMode(gameName, t.gamesDoneA));
    QCOMPARE(t.a.View.GameNameLabel, ShortLabel(ExpectedMode(gameName, t.gamesDoneA)));

    // The labels of both copies show the score that the game ends add up to.
    Score s;
    for (const auto &end : t.endsA)
        s.add(end);
    QCOMPARE(t.a.View.ResultLabel, Score::pair(s.myWeeks, s.partnerWeeks));
    QCOMPARE(t.a.View.MarsLabel, Score::pair(s.myMars, s.partnerMars));
    QCOMPARE(t.a.View.Result7Label, Score::pair(s.myPoints, s.partnerPoints));
    QCOMPARE(t.a.View.Mars7Label, Score::pair(s.myWeekMars, s.partnerWeekMars));
    QCOMPARE(t.b.View.ResultLabel, Score::pair(s.partnerWeeks, s.myWeeks));
    QCOMPARE(t.b.View.MarsLabel, Score::pair(s.partnerMars, s.myMars));
    QCOMPARE(t.b.View.Result7Label, Score::pair(s.partnerPoints, s.myPoints));
    QCOMPARE(t.b.View.Mars7Label, Score::pair(s.partnerWeekMars, s.myWeekMars));
    // Chat lines travel in the same stream as the game and arrive whole and in order.
    QCOMPARE(t.hostB.partnerLines, t.chatFromA);
    QCOMPARE(t.hostA.partnerLines, t.chatFromB);
    qDebug("%d games, %lld ticks, %d checks, moves %d/%d, resignations %d/%d, ignored clicks %d, "
           "chat %lld",
        games, t.ticks, t.checks, t.playerA.moves(), t.playerB.moves(), t.playerA.resignations(),
        t.playerB.resignations(), t.playerA.misclicks() + t.playerB.misclicks(),
        t.chatFromA.size() + t.chatFromB.size());
}

// The handshake alone, delivered one byte at a time, starts the session on both copies with
// the initiator's game name, and each copy learns the other's player name.
void TwoCopiesTest::handshakeStartsBothSessions()
{
    TwoCopies t(7, TwoCopies::ByteByByte);
    t.connect(QStringLiteral("Тапа"));
    QVERIFY(t.a.SessionActive);
    QVERIFY(t.b.SessionActive);
    QCOMPARE(t.a.GameMode, gmTapa);
    QCOMPARE(t.b.GameMode, gmTapa);
    QCOMPARE(t.a.View.GameNameLabel, QStringLiteral("Тапа"));
    QCOMPARE(t.b.View.GameNameLabel, QStringLiteral("Тапа"));
    QCOMPARE(t.hostA.rememberedName, QStringLiteral("Борис"));
    QCOMPARE(t.hostB.rememberedName, QStringLiteral("Ана"));
    QCOMPARE(t.a.TurnState, tsThrow);
    QCOMPARE(t.b.TurnState, tsThrow);
    QVERIFY2(BoardsMirror(t.a, t.b).isEmpty(), qPrintable(BoardsMirror(t.a, t.b)));
    QCOMPARE(t.a.CheckerCount(24), 15);
    QCOMPARE(t.b.CheckerCount(1), 15);
}

// The winner's copy may finish its end-of-game period before the loser's (its timer ran
// ahead, or the last record came late). What the winner then does in the new game (its
// "s", its throw, its first move) reaches the loser while the loser still shows the old
// game's result; none of it may be lost, or the two boards part for good.
void TwoCopiesTest::winnersFirstMovesDuringLosersEndPeriodAreKept()
{
    TwoCopies t(4242, TwoCopies::WholeRecords);
    t.a.AutoAttachChecked = true;
    t.b.AutoAttachChecked = true;
    t.connect(QStringLiteral("Обикновенна табла"));
    // Play the opening until A is to act, then A resigns: B wins.
    for (int guard = 0; guard < 200 && !t.playerA.wantsToAct(); ++guard) {
        QVERIFY(t.playerB.wantsToAct());
        t.playerB.resignPerMille = 0;
        t.playerB.act();
        QVERIFY2(t.settle().isEmpty(), qPrintable(t.describe()));
    }
    QVERIFY(t.a.View.ResignEnabled || t.a.FirstThrowPhase);
    if (!t.a.View.ResignEnabled) {
        // Still in the opening throws: let A throw until somebody has won them.
        for (int guard = 0; guard < 200 && t.a.FirstThrowPhase; ++guard) {
            RandomPlayer &p = t.playerA.wantsToAct() ? t.playerA : t.playerB;
            p.resignPerMille = 0;
            p.act();
            QVERIFY2(t.settle().isEmpty(), qPrintable(t.describe()));
        }
    }
    QVERIFY(t.a.View.ResignEnabled);
    t.a.ThrowTableButtonClick();
    t.pumpAll();
    QVERIFY(t.b.GameOverShowing);
    QCOMPARE(t.b.TurnState, tsWon);

    // B's timer runs alone until its new game has started and B has thrown and moved.
    for (int i = 0; i < 200 && t.b.GameOverShowing; ++i) {
        t.b.ExecutionTimerTimer();
        t.observe();
    }
    QVERIFY(!t.b.GameOverShowing);
    QCOMPARE(t.b.TurnState, tsThrow);
    QVERIFY(t.a.GameOverShowing);
    t.playerB.resignPerMille = 0;
    t.playerB.toggleAutoPerMille = 0;
    for (int actions = 0; actions < 20 && t.b.TurnState != tsWaiting; ++actions) {
        t.playerB.act();
        QVERIFY2(t.playerB.error().isEmpty(), qPrintable(t.playerB.error()));
        for (int i = 0; i < 40 && (Animating(t.b) || EventProcessable(t.b)); ++i) {
            t.b.ExecutionTimerTimer();
            t.observe();
        }
    }
    QVERIFY2(t.playerB.moves() > 0, "B made no move in its new game");
    QVERIFY(t.a.GameOverShowing); // A still shows the old game's result
    t.pumpAll(); // "s", the throw, the moves and "y" arrive now

    const QString bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QVERIFY2(BoardsMirror(t.a, t.b).isEmpty(), qPrintable(BoardsMirror(t.a, t.b) + t.describe()));
    QCOMPARE(t.a.TurnState, tsThrow);
    QCOMPARE(t.b.TurnState, tsWaiting);
}

// A player bears off a first checker and resigns while the partner's copy has not yet
// played that move back. Both copies must count the same result: one point, no mars,
// because a checker had been borne off when the player resigned.
void TwoCopiesTest::resignationRightAfterOwnBearOffScoresAlikeOnBothCopies()
{
    // Play games until A, on its own turn with nothing borne off yet, can bear a checker off.
    for (quint32 seed = 500; seed < 560; ++seed) {
        TwoCopies t(seed, TwoCopies::WholeRecords);
        t.connect(QStringLiteral("Гюлбаара"));
        t.playerA.resignPerMille = 0;
        t.playerB.resignPerMille = 0;
        t.playerA.toggleAutoPerMille = 0;
        t.playerB.toggleAutoPerMille = 0;
        for (int n = 0; n < 4000 && t.gamesDoneA == 0; ++n) {
            QVERIFY2(t.settle().isEmpty(), qPrintable(t.describe()));
            if (t.playerA.wantsToAct() && IsPlaying(t.a.TurnState) && t.a.DieAttached
                && t.a.CheckerCount(MyTray) == 0) {
                int row = 0;
                for (int r = 1; r <= 6 && !row; ++r) {
                    if (t.a.CanMove(r, t.a.SelectedValue)
                        && Engine::TargetRow(r, t.a.SelectedValue) == MyTray)
                        row = r;
                }
                if (row) {
                    t.playerA.pointAt(row);
                    t.a.TableImageClick();
                    QVERIFY(t.a.MoveAnimating);
                    // A's move runs to its end; B has the record but its timer is slow.
                    for (int i = 0; i < 30 && t.a.MoveAnimating; ++i)
                        t.a.ExecutionTimerTimer();
                    QCOMPARE(t.a.CheckerCount(MyTray), 1);
                    if (t.a.TurnState == tsWaiting)
                        break; // the turn passed with that move: no resignation on the own turn
                    QCOMPARE(t.a.View.ResignCaption, QStringLiteral("Отказвам се"));
                    t.pumpAll(); // B queued the move; its timer has not run yet
                    t.a.ThrowTableButtonClick();
                    t.pumpAll();
                    QVERIFY2(t.settle().isEmpty(), qPrintable(t.describe()));
                    QCOMPARE(t.gamesDoneA, 1);
                    QCOMPARE(t.gamesDoneB, 1);
                    QCOMPARE(t.a.View.Result7Label, QStringLiteral("0:1"));
                    QCOMPARE(t.b.View.Result7Label, QStringLiteral("1:0"));
                    QCOMPARE(t.a.View.Mars7Label, QStringLiteral("0:0"));
                    QCOMPARE(t.b.View.Mars7Label, QStringLiteral("0:0"));
                    return;
                }
            }
            RandomPlayer &p = t.playerA.wantsToAct() ? t.playerA : t.playerB;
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
    e.DrawBoard();
    e.RollDie = [] { return 1; };
    auto receive = [&e](const QByteArray &bytes) {
        RecordReader reader;
        reader.feed(bytes, [&e](const TGameMessage &record) { e.HandleMessage(record); });
    };
    auto record = [](const QByteArray &command) {
        TGameMessage m;
        m.setCommand(command);
        return EncodeMessage(m);
    };
    auto tick = [&e](int n) {
        for (int i = 0; i < n && e.TimerEnabled; ++i)
            e.ExecutionTimerTimer();
    };
    TGameMessage handshake;
    handshake.setCommand("a");
    handshake.setGameName(ToWire(QStringLiteral("Гюлбаара")));
    handshake.setText("P");
    e.HandleMessage(handshake);
    QCOMPARE(e.GameMode, gmGulbara);
    // Opening throws: the partner's 6-6 beats the local 1-1; the partner plays first.
    receive(record("f66"));
    e.DieLeftClick();
    tick(200);
    QCOMPARE(e.TurnState, tsWaiting);
    QVERIFY(!e.FirstThrowPhase);
    QCOMPARE(e.CheckerCount(12), 15); // the partner's starting point in the local view

    receive(record("m24186")); // the partner's 24 -> 18 is local 12 -> 6
    tick(5); // the first move is being played back
    QVERIFY(e.MoveAnimating);
    receive(record("m24186") + record("n53"));
    tick(400);

    QVERIFY2(e.CheckBoardInvariants().isEmpty(), qPrintable(e.CheckBoardInvariants()));
    QCOMPARE(e.CheckerCount(6), 2);
    QCOMPARE(e.CheckerCount(12), 13);
}

// The winner bears off its last checker and its copy runs ahead: its end-of-game period is
// over and its "s" sent before the loser's copy has played that last move back. The loser
// gets the move and "s" together; it must still play the move, see the game lost, and score
// it like the winner.
void TwoCopiesTest::winnersLastMoveStillQueuedWhenItsNewGameArrives()
{
    for (quint32 seed = 900; seed < 930; ++seed) {
        TwoCopies t(seed, TwoCopies::WholeRecords);
        t.playerA.resignPerMille = 0;
        t.playerB.resignPerMille = 0;
        t.connect(QStringLiteral("Обикновенна табла"));
        for (int n = 0; n < 6000 && t.gamesDoneA == 0; ++n) {
            QVERIFY2(t.settle().isEmpty(), qPrintable(t.describe()));
            RandomPlayer &p = t.playerA.wantsToAct() ? t.playerA : t.playerB;
            Engine &w = &p == &t.playerA ? t.a : t.b;
            Engine &l = &w == &t.a ? t.b : t.a;
            int row = 0;
            if (IsPlaying(w.TurnState) && w.DieAttached && w.CheckerCount(MyTray) == 14) {
                for (int r = 1; r <= 6 && !row; ++r) {
                    if (w.CanMove(r, w.SelectedValue))
                        row = r;
                }
            }
            if (!row) {
                p.act();
                QVERIFY2(p.error().isEmpty(), qPrintable(p.error()));
                continue;
            }
            p.pointAt(row);
            w.TableImageClick();
            // Only the winner's timer runs until its next game is set up.
            for (int i = 0; i < 200 && (w.MoveAnimating || w.GameOverShowing); ++i) {
                w.ExecutionTimerTimer();
                t.observe();
            }
            QCOMPARE(w.TurnState, tsThrow);
            QCOMPARE(l.CheckerCount(PartnerTray), 14); // the last move has not been played back
            t.pumpAll();
            const QString bad = t.settle();
            QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
            QCOMPARE(t.gamesDoneA, 1);
            QCOMPARE(t.gamesDoneB, 1);
            QCOMPARE(l.TurnState, tsWaiting);
            QVERIFY2(BoardsMirror(t.a, t.b).isEmpty(), qPrintable(BoardsMirror(t.a, t.b)));
            QCOMPARE(l.View.Result7Label, TwoCopies::Swapped(w.View.Result7Label));
            QCOMPARE(l.View.Mars7Label, TwoCopies::Swapped(w.View.Mars7Label));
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
    TwoCopies t(35, TwoCopies::WholeRecords);
    t.connect(QStringLiteral("Обикновенна табла"));
    // A, to throw, has fourteen borne off and its last checker on row 1; B has borne off
    // three and keeps twelve at home.
    const scripted::RowCounts mineOfA = { { MyTray, 14 }, { 1, 1 } };
    const scripted::RowCounts partnersOfA = { { PartnerTray, 3 }, { 19, 12 } };
    scripted::Place(t.a, mineOfA, partnersOfA);
    scripted::Place(
        t.b, scripted::InOtherView(gmTabla, partnersOfA), scripted::InOtherView(gmTabla, mineOfA));
    for (Engine *e : { &t.a, &t.b }) {
        e->FirstThrowPhase = false;
        e->FirstTurn = false;
        e->View.ResignEnabled = true;
    }
    t.b.TurnState = tsWaiting;
    t.b.ReadyForEvent = true;
    scripted::SetDice(t.a, { 6, 5 });
    t.a.DieLeftClick();
    QString bad = t.settle(); // A's throw lands on both copies
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QCOMPARE(t.a.TurnState, tsPlay);
    QVERIFY(t.a.DieAttached);
    QCOMPARE(t.a.SelectedValue, 6);

    t.a.RowUnderPointer = 1;
    t.a.TableImageClick(); // the last checker off
    // Only A's timer runs until its next game is set up.
    for (int i = 0; i < 200 && (t.a.MoveAnimating || t.a.GameOverShowing); ++i) {
        t.a.ExecutionTimerTimer();
        t.observe();
    }
    QCOMPARE(t.a.TurnState, tsThrow);
    QCOMPARE(t.a.View.Result7Label, QStringLiteral("1:0")); // B had borne off: no mars
    QVERIFY(t.a.View.ResignEnabled);
    t.a.ThrowTableButtonClick(); // A gives the new game up with nothing borne off: a mars
    QCOMPARE(t.a.TurnState, tsLost);
    QCOMPARE(t.b.CheckerCount(PartnerTray), 14); // B has not played the last move back
    QCOMPARE(t.b.TurnState, tsWaiting);

    // The last move, "s" and "t" are on their way to B, in this order.
    const qsizetype move = t.hostA.outbox.indexOf(QByteArray("\x1bm01286\x1d"));
    const qsizetype newGame = t.hostA.outbox.indexOf(QByteArray("\x1bs\x1d"));
    const qsizetype resign = t.hostA.outbox.indexOf(QByteArray("\x1bt\x1d"));
    QVERIFY(move >= 0 && move < newGame && newGame < resign);
    t.pumpAll(); // all three in one read
    bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QCOMPARE(t.gamesDoneA, 2);
    QCOMPARE(t.gamesDoneB, 2);
    QVERIFY(!t.endsB[0].won); // the old game: lost by B, with the winner's fifteen off
    QCOMPARE(t.endsB[0].partnerTray, 15);
    QVERIFY(t.endsB[1].won); // the resigned new game
    QCOMPARE(t.b.View.Result7Label, QStringLiteral("2:1"));
    QCOMPARE(t.b.View.Mars7Label, QStringLiteral("1:0"));
    QCOMPARE(t.a.View.Result7Label, QStringLiteral("1:2"));
    QCOMPARE(t.a.View.Mars7Label, QStringLiteral("0:1"));
    QCOMPARE(t.b.TurnState, tsThrow); // B won the second game and begins the third
    QCOMPARE(t.a.TurnState, tsWaiting);
    QVERIFY2(BoardsMirror(t.a, t.b).isEmpty(), qPrintable(BoardsMirror(t.a, t.b)));
}

// Plays fair lockstep turns until the opening throws are over and it is B's turn to throw.
static bool PlayUntilBIsToThrow(TwoCopies &t)
{
    for (int n = 0; n < 2000; ++n) {
        if (!t.settle().isEmpty())
            return false;
        if (!t.b.FirstThrowPhase && t.b.TurnState == tsThrow && t.a.TurnState == tsWaiting)
            return true;
        RandomPlayer &p = t.playerA.wantsToAct() ? t.playerA : t.playerB;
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
    TwoCopies t(31, TwoCopies::WholeRecords);
    t.playerA.resignPerMille = t.playerB.resignPerMille = 0;
    t.playerA.toggleAutoPerMille = t.playerB.toggleAutoPerMille = 0;
    t.connect(QStringLiteral("Обикновенна табла"));
    QVERIFY2(PlayUntilBIsToThrow(t), qPrintable(t.describe()));

    // B plays its whole turn; nothing of it reaches A yet.
    for (int n = 0; n < 200 && t.b.TurnState != tsWaiting; ++n) {
        t.playerB.act();
        QVERIFY2(t.playerB.error().isEmpty(), qPrintable(t.playerB.error()));
        for (int i = 0; i < 40 && Animating(t.b); ++i)
            t.b.ExecutionTimerTimer();
    }
    QCOMPARE(t.b.TurnState, tsWaiting);
    QVERIFY(t.hostB.outbox.contains(QByteArray("\x1by\x1d")));

    QVERIFY(t.a.View.ResignEnabled);
    t.a.ThrowTableButtonClick();
    t.deliver(t.hostA, t.hostA.outbox.size()); // "t": B wins
    QCOMPARE(t.b.TurnState, tsWon);
    for (int i = 0; i < 200 && t.a.GameOverShowing; ++i) {
        t.a.ExecutionTimerTimer();
        t.observe();
    }
    QCOMPARE(t.a.TurnState, tsWaiting); // A lost and waits for B's first throw
    QCOMPARE(t.a.CheckerCount(24), 2);

    t.pumpAll(); // B's old turn arrives now
    const QString bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QVERIFY2(t.checkQuiescent().isEmpty(), qPrintable(t.checkQuiescent() + t.describe()));
    QCOMPARE(t.a.TurnState, tsWaiting);
    QCOMPARE(t.b.TurnState, tsThrow);
}

// The winner of a game sets up the next one before the loser's copy has ended the old one,
// and resigns that new game at once. The loser's copy gets "s" and "t" while it still shows
// the old result: the "t" is the resignation of the new game. Both copies must count one
// game won by each side.
void TwoCopiesTest::resignationRightAtTheNextGamesStartCountsForThatGame()
{
    TwoCopies t(32, TwoCopies::WholeRecords);
    t.playerA.resignPerMille = t.playerB.resignPerMille = 0;
    t.connect(QStringLiteral("Обикновенна табла"));
    QVERIFY2(PlayUntilBIsToThrow(t), qPrintable(t.describe()));

    t.b.ThrowTableButtonClick(); // B gives up its game: A wins it with a mars
    t.deliver(t.hostB, t.hostB.outbox.size());
    QCOMPARE(t.a.TurnState, tsWon);
    for (int i = 0; i < 200 && t.a.GameOverShowing; ++i) {
        t.a.ExecutionTimerTimer();
        t.observe();
    }
    QCOMPARE(t.a.TurnState, tsThrow); // A's next game has begun; B's copy still shows the old one
    QVERIFY(t.b.GameOverShowing);
    QVERIFY(t.a.View.ResignEnabled);
    t.a.ThrowTableButtonClick(); // and A gives that one up at once
    t.pumpAll(); // "s" and "t" reach B during its end-of-game period

    const QString bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QCOMPARE(t.gamesDoneA, 2);
    QCOMPARE(t.gamesDoneB, 2);
    QCOMPARE(t.a.View.Result7Label, QStringLiteral("2:2"));
    QCOMPARE(t.b.View.Result7Label, QStringLiteral("2:2"));
    QCOMPARE(t.a.View.Mars7Label, QStringLiteral("1:1"));
    QCOMPARE(t.b.View.Mars7Label, QStringLiteral("1:1"));
    QCOMPARE(t.b.TurnState, tsThrow); // B won the second game and begins the third
    QCOMPARE(t.a.TurnState, tsWaiting);
}

// The mirror case: the loser's copy has set up the next game while the winner's copy still
// shows the old result, and the loser gives up that new game at once. Its "t" reaches the
// winner during the end-of-game period of the game the first "t" already decided, so it can
// only be the resignation of the next game: both copies count two games won by A.
void TwoCopiesTest::loserResigningTheNextGameDuringWinnersEndPeriodCountsForThatGame()
{
    TwoCopies t(33, TwoCopies::WholeRecords);
    t.playerA.resignPerMille = t.playerB.resignPerMille = 0;
    t.connect(QStringLiteral("Обикновенна табла"));
    QVERIFY2(PlayUntilBIsToThrow(t), qPrintable(t.describe()));

    t.b.ThrowTableButtonClick(); // B gives up its game: A wins it with a mars
    t.deliver(t.hostB, t.hostB.outbox.size());
    QCOMPARE(t.a.TurnState, tsWon);
    for (int i = 0; i < 200 && t.b.GameOverShowing; ++i) {
        t.b.ExecutionTimerTimer();
        t.observe();
    }
    QCOMPARE(t.b.TurnState, tsWaiting); // B's next game has begun; A still shows the old result
    QVERIFY(t.a.GameOverShowing);
    QVERIFY(t.b.View.ResignEnabled);
    t.b.ThrowTableButtonClick(); // and B gives that one up too
    t.pumpAll(); // its "t" reaches A during A's end-of-game period

    const QString bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QCOMPARE(t.gamesDoneA, 2);
    QCOMPARE(t.gamesDoneB, 2);
    QCOMPARE(t.a.View.Result7Label, QStringLiteral("4:0"));
    QCOMPARE(t.b.View.Result7Label, QStringLiteral("0:4"));
    QCOMPARE(t.a.View.Mars7Label, QStringLiteral("2:0"));
    QCOMPARE(t.b.View.Mars7Label, QStringLiteral("0:2"));
    QCOMPARE(t.a.TurnState, tsThrow);
    QCOMPARE(t.b.TurnState, tsWaiting);
}

// A wins the opening throws and resigns at once; its opening throw and its "t" reach B in
// one read, so B never compares the opening throws. The next game has no opening throws:
// B, the winner, throws an ordinary throw and plays it, and the game goes on.
void TwoCopiesTest::gameResignedBeforeThePartnerComparedOpeningThrowsHasNoOpeningInTheNext()
{
    TwoCopies t(34, TwoCopies::WholeRecords);
    t.a.RollDie = [] { return 6; };
    t.b.RollDie = [] { return 1; };
    t.playerA.resignPerMille = t.playerB.resignPerMille = 0;
    t.playerA.toggleAutoPerMille = t.playerB.toggleAutoPerMille = 0;
    t.connect(QStringLiteral("Обикновенна табла"));

    t.b.DieLeftClick(); // B's opening 1-1
    for (int i = 0; i < 40 && t.b.TimerEnabled; ++i)
        t.b.ExecutionTimerTimer();
    t.deliver(t.hostB, t.hostB.outbox.size());
    t.a.DieLeftClick(); // A's opening 6-6 beats it
    for (int i = 0; i < 60 && Animating(t.a) + EventProcessable(t.a) > 0; ++i)
        t.a.ExecutionTimerTimer();
    for (int i = 0; i < 60 && t.a.TurnState != tsPlay; ++i)
        t.a.ExecutionTimerTimer();
    QCOMPARE(t.a.TurnState, tsPlay);
    QVERIFY(!t.a.FirstThrowPhase);
    QVERIFY(t.a.View.ResignEnabled);
    t.a.ThrowTableButtonClick();
    t.deliver(t.hostA, t.hostA.outbox.size()); // "f66" and "t" together
    QCOMPARE(t.b.TurnState, tsWon);

    QString bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QCOMPARE(t.gamesDoneB, 1);
    QCOMPARE(t.b.TurnState, tsThrow);
    t.playerB.act(); // an ordinary throw of 1-1, played by B
    QVERIFY2(t.playerB.error().isEmpty(), qPrintable(t.playerB.error()));
    bad = t.settle();
    QVERIFY2(bad.isEmpty(), qPrintable(bad + t.describe()));
    QCOMPARE(t.b.TurnState, tsPlay);
    QCOMPARE(t.a.TurnState, tsWaiting);
    QVERIFY2(t.checkQuiescent().isEmpty(), qPrintable(t.checkQuiescent() + t.describe()));
}

QTEST_GUILESS_MAIN(TwoCopiesTest)
#include "tst_twocopies.moc"
