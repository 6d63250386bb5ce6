// Move generation and the doubles of Gulbara and Chelebi.
//
// - Small positions whose plays are counted by hand, like perft counts in chess: the reasoning
//   is in each row's name or the comment above it.
// - Random positions and throws: every play is legal move by move and cannot be extended, and
//   a brute-force search through the engine (its canMove, isPlayable and moveAtOnce)
//   finds exactly the same resulting positions.
// - The engine's turn flow (its throw, its bookkeeping after each move, the hand-over of a
//   double and the partner finishing it) is driven through the same plays and must end every
//   play and every stage as the model says.
#include "engine/engine.h"
#include "model/plays.h"
#include "model/rules.h"
#include "modelrandom.h"
#include "recordinghost.h"

#include <QSet>
#include <QTest>

using namespace tabla::model;
using tabla::Engine;
using tabla::testsupport::RecordingHost;

// Checks the lists of plays for a throw or a double stage from three sides. Counts worked out by
// hand pin down small boards, a search through the engine's own rules must reach the same set of
// final positions on random boards, and two engines joined by recording hosts act out plays picked
// at random. Positions are mostly compared as text, which lets sets merge the different orders of
// moves that reach one board. A play carries its moves, its final position and the way it ended,
// and afterStage() turns that ending into what the turn does next.
Q_DECLARE_METATYPE(tabla::model::GameMode)
Q_DECLARE_METATYPE(tabla::model::Position)
Q_DECLARE_METATYPE(tabla::model::PlayEnd)
Q_DECLARE_METATYPE(tabla::model::DoubleRole)
Q_DECLARE_METATYPE(tabla::model::TurnStep)

namespace {

Position parse(const QString &text)
{
    return tabla::testsupport::parsePosition(text);
}

// "complete 2 tabla 16:m": how a play ended, its number of moves, and where it leads.
QString describe(const Play &play)
{
    // The array is indexed by the numeric value of PlayEnd, so its words must stay in the order of
    // the enum's values.
    static const char *const ends[] = { "complete", "stuck", "won" };
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(ends[int(play.end)]))
        .arg(play.moveCount)
        .arg(play.position.toText());
}

// Sorting makes the comparison independent of the order in which plays are generated. Repeated
// entries are kept, so a position listed twice still shows up as a difference.
QStringList describeAll(const std::vector<Play> &plays)
{
    QStringList list;
    for (const Play &play : plays)
        list << describe(play);
    list.sort();
    return list;
}

// An independent search for every position a throw can leave, through the engine's rules and
// move step: try every die and row in turn, undo, try the next.
class BruteForce
{
public:
    // Meant for two different dice, as it makes at most two moves; doubles go through
    // stageResults(). Both orders of the dice are tried, and the set merges the boards they share:
    // 3-1 from a lone checker on 20 gives 16 either way.
    QSet<QString> throwResults(const Position &pos, int a, int b)
    {
        start(pos);
        bool moved = false;
        for (const int first : { a, b }) {
            const int second = first == a ? b : a;
            // When this die has no move in the starting position, this order yields nothing; the
            // other order may still play both dice, as with 3-1 when 17 is closed to a checker on
            // 20.
            if (!m_e.isPlayable(first))
                continue;
            // The rows beyond 24 are included because entering from the bar is a move from row 27;
            // canMove() turns the trays down.
            for (int row = 1; row <= RowCount; ++row) {
                if (!m_e.canMove(row, first))
                    continue;
                moved = true;
                // A copy of the whole board is kept for the way back, since a move may also have
                // hit or pinned a partner checker and not just shifted one of mine.
                const Position before = m_e.position();
                move(row, first);
                // One move is a full result when it wins or when the second die has no move on the
                // new board. That holds even if the other order would use both dice: nothing here
                // prefers the longer play.
                if (won() || !m_e.isPlayable(second)) {
                    record();
                } else {
                    for (int row2 = 1; row2 <= RowCount; ++row2) {
                        if (!m_e.canMove(row2, second))
                            continue;
                        const Position between = m_e.position();
                        move(row2, second);
                        record();
                        m_e.setPosition(between);
                    }
                }
                // The next row must start from the same board as this one did, or the results
                // would pile up moves that no throw allows.
                m_e.setPosition(before);
            }
        }
        // With neither die playable the throw still has one result, the unchanged board, which
        // matches the single play without moves in the generator's list.
        if (!moved)
            record();
        return m_results;
    }

    // Plays one die up to the given number of times. The number can be below 4, as for the rest of
    // a double that was handed over.
    QSet<QString> stageResults(const Position &pos, int die, int moves)
    {
        start(pos);
        stage(die, moves);
        return m_results;
    }

private:
    // The engine and the result set are reused for thousands of positions, so both are reset
    // before each search.
    void start(const Position &pos)
    {
        m_e.setPosition(pos);
        m_results.clear();
    }
    // Tries each movable row, then calls itself for the moves left. A line ends when no moves are
    // left, when the die has become unplayable or when the game is won, and its board is recorded
    // there and not at the steps before.
    void stage(int die, int left)
    {
        if (left == 0 || !m_e.isPlayable(die)) {
            record();
            return;
        }
        for (int row = 1; row <= RowCount; ++row) {
            if (!m_e.canMove(row, die))
                continue;
            const Position before = m_e.position();
            move(row, die);
            if (won())
                record();
            else
                stage(die, left - 1);
            // Undone on the way back at each depth, so the rows tried after this one see the board
            // this call was given.
            m_e.setPosition(before);
        }
    }
    // The target comes from the model's targetRow(), while the engine decides whether the move is
    // legal and carries it out. Callers ask canMove() first.
    void move(int row, int die) { m_e.moveAtOnce(row, targetRow(row, die), true); }
    bool won() const { return m_e.position().hasWon(Side::Mine); }
    void record() { m_results.insert(m_e.position().toText()); }

    // Holds the board of the branch being searched; whoever moves on it must put the earlier board
    // back before trying the next row.
    Engine m_e;
    QSet<QString> m_results;
};

// Why a play breaks the rules of the throw, or an empty string: each move is legal in the
// position before it and uses a die of the throw not used yet, the game-winning move is the
// last, and the play ends as its end says (not before the dice left are unplayable).
QString faultOf(const Play &play, const Position &start, QList<int> dice)
{
    // The moves are replayed on a copy, and dice is a copy as well, so the caller's position and
    // throw stay as they were.
    Position pos = start;
    for (const Move &m : play.moves()) {
        // Asked before each move and not after it, so the last move may win but nothing may follow
        // a win.
        if (pos.hasWon(Side::Mine))
            return QStringLiteral("a move after the game was won");
        // Takes out one die of this value, not all of them: a stage of three 1s allows three moves
        // and reports the fourth.
        if (!dice.removeOne(m.die))
            return QStringLiteral("die %1 is not left to play").arg(m.die);
        if (!canMove(pos, m.from, m.die) || targetRow(m.from, m.die) != m.to)
            return QStringLiteral("illegal move %1").arg(movesToText({ &m, 1 }));
        pos.applyMove(m.from, m.die);
    }
    if (pos != play.position)
        return QStringLiteral("the moves lead to %1").arg(pos.toText());
    // Looks at the dice not used, on the final board. With no die left it is false, so only a play
    // that stops early can fail on it.
    const bool anyPlayable
        = std::any_of(dice.begin(), dice.end(), [&pos](int die) { return isPlayable(pos, die); });
    switch (play.end) {
    case PlayEnd::GameWon:
        return pos.hasWon(Side::Mine) ? QString() : QStringLiteral("not won");
    case PlayEnd::Complete:
        // Using up the dice is not enough: a win with the last die has to be reported as GameWon.
        return dice.isEmpty() && !pos.hasWon(Side::Mine) ? QString()
                                                         : QStringLiteral("not complete");
    case PlayEnd::Stuck:
        if (pos.hasWon(Side::Mine) || dice.isEmpty())
            return QStringLiteral("stuck with nothing left");
        return anyPlayable ? QStringLiteral("stuck with a playable die") : QString();
    }
    // Reached only when the play's end holds a value that is none of the three above.
    return QStringLiteral("no end");
}

} // namespace

class TestPlays : public QObject
{
    Q_OBJECT

private slots:
    void handCounted_data();
    void handCounted();
    void firstSequenceIsKept();
    void aDoubleThrowIsOneStage();
    void diceOutOfRange();
    void doubleStages_data();
    void doubleStages();
    void afterStage_data();
    void afterStage();
    void randomThrowsAgainstBruteForce_data();
    void randomThrowsAgainstBruteForce();
    void reusedGeneratorGivesTheSameLists();
    void turnFlowAsTheEngine_data();
    void turnFlowAsTheEngine();
};

// A die2 of 0 is not a throw: it sends the row to doublePlays() with die1 and the number of moves.
// For real throws the moves column is 0 and not used.
void TestPlays::handCounted_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("die1");
    QTest::addColumn<int>("die2"); // 0: a double stage of die1 ...
    QTest::addColumn<int>("moves"); // ... with this many moves
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("plays"); // describe(); empty: only the count is checked

    // Throws of two dice.
    QTest::newRow("one checker, 3-1: 3+1 and 1+3 both reach 16")
        << "tabla 20:m" << 3 << 1 << 0 << 1 << QStringList { "complete 2 tabla 16:m" };
    QTest::newRow("two checkers, 3-1: one runs 4, or each takes a die (2 ways)")
        << "tabla 20:m 10:m" << 3 << 1 << 0 << 4
        << QStringList { "complete 2 tabla 16:m 10:m", "complete 2 tabla 20:m 6:m",
               "complete 2 tabla 17:m 9:m", "complete 2 tabla 19:m 7:m" };
    // 20 minus 3 is 17, held by two, but 20 minus 1 is 19 and 19 minus 3 is 16, so one order of
    // the two works.
    QTest::newRow("3 blocked on 17, so 1 first and then 3 from 19")
        << "tabla 20:m 17:p2" << 3 << 1 << 0 << 1 << QStringList { "complete 2 tabla 17:p2 16:m" };
    QTest::newRow("4 blocked from 20 and from 19: only the 1, then stuck")
        << "tabla 20:m 16:p2 15:p2" << 4 << 1 << 0 << 1
        << QStringList { "stuck 1 tabla 19:m 16:p2 15:p2" };
    QTest::newRow("4 and 3 both blocked: no move at all")
        << "tabla 20:m 17:p2 16:p2" << 4 << 3 << 0 << 1
        << QStringList { "stuck 0 tabla 20:m 17:p2 16:p2" };
    // Both ways end on 16, yet they count as two plays: through 17 the partner's checker lands on
    // its bar, through 19 it stays where it was.
    QTest::newRow("Tabla, 3 hits the lone checker on 17; 1+3 passes it by")
        << "tabla 20:m 17:p" << 3 << 1 << 0 << 2
        << QStringList { "complete 2 tabla 16:m pbar:p", "complete 2 tabla 17:p 16:m" };
    QTest::newRow("Tapa, the 3 pins on 17 and the 1 lets it go: one position")
        << "tapa 20:m 17:p" << 3 << 1 << 0 << 1 << QStringList { "complete 2 tapa 17:p 16:m" };
    QTest::newRow("Gulbara, the lone checker on 17 closes it: only 1+3")
        << "gulbara 20:m 17:p" << 3 << 1 << 0 << 1
        << QStringList { "complete 2 gulbara 17:p 16:m" };
    // 24 to 21 to 20 and 24 to 23 to 20 leave the same board, so the three sequences make two
    // plays.
    QTest::newRow("Gulbara start, 3-1: 24 to 21 and 23, or one checker to 20")
        << "gulbara 24:m15 12:p15" << 3 << 1 << 0 << 2
        << QStringList { "complete 2 gulbara 24:m13 23:m 21:m 12:p15",
               "complete 2 gulbara 24:m14 20:m 12:p15" };
    QTest::newRow("bar: 3 cannot enter on 22, 2 enters on 23, then 3 from 23 or 10")
        << "tabla mbar:m 22:p2 10:m" << 3 << 2 << 0 << 2
        << QStringList { "complete 2 tabla 22:p2 20:m 10:m", "complete 2 tabla 23:m 22:p2 7:m" };
    // Played the other way round, the 5 takes the 3 and the 6 takes the 2, which leaves the same
    // empty board and adds no play.
    QTest::newRow("bearing off 6-5: the higher dice take 3 and then 2")
        << "tabla 3:m 2:m" << 6 << 5 << 0 << 1 << QStringList { "complete 2 tabla mtray:m2" };
    // 13 in the tray plus these two make 15, so the same moves as in the row above now end as won
    // and not as complete.
    QTest::newRow("the fifteenth off with the second die")
        << "tabla 3:m 2:m mtray:m13" << 6 << 5 << 0 << 1 << QStringList { "won 2 tabla mtray:m15" };
    // 6 first bears the last checker off and the game ends at once; 1 first (2 to 1, then 6)
    // leaves the same position and is the same play.
    QTest::newRow("won with the first die: the second is not played")
        << "tabla 2:m mtray:m14" << 6 << 1 << 0 << 1 << QStringList { "won 1 tabla mtray:m15" };
    // 2 from 24, 13, 8 or 6 with 1 from 24, 8 or 6 (13 to 12 is closed): 12 pairs, of which 8
    // to 6 with 6 to 5 is the same as one checker 8 to 5; plus one checker 24 to 21, 13 to 10,
    // 8 to 5 (counted), 6 to 3: 12 - 1 + 4.
    QTest::newRow("Tabla start, 2-1: 15 positions")
        << Position::start(GameMode::Tabla).toText() << 2 << 1 << 0 << 15 << QStringList {};
    // The dice come in the opposite order to the row above, so the count may not depend on which
    // one is named first.
    QTest::newRow("Chelebi start, 2-1: as Tabla")
        << Position::start(GameMode::Chelebi).toText() << 1 << 2 << 0 << 15 << QStringList {};

    // Double stages.
    QTest::newRow("2-2 from 20 to 16, then 14 is closed: stuck after 2")
        << "tabla 20:m 14:p2" << 2 << 0 << 4 << 1 << QStringList { "stuck 2 tabla 16:m 14:p2" };
    QTest::newRow("1-1 with two checkers: 0..4 moves for the first, 5 positions")
        << "tabla 20:m 10:m" << 1 << 0 << 4 << 5
        << QStringList { "complete 4 tabla 20:m 6:m", "complete 4 tabla 19:m 7:m",
               "complete 4 tabla 18:m 8:m", "complete 4 tabla 17:m 9:m",
               "complete 4 tabla 16:m 10:m" };
    QTest::newRow("three moves of a handed-over 1-1: 4 positions")
        << "tabla 20:m 10:m" << 1 << 0 << 3 << 4
        << QStringList { "complete 3 tabla 20:m 7:m", "complete 3 tabla 19:m 8:m",
               "complete 3 tabla 18:m 9:m", "complete 3 tabla 17:m 10:m" };
    QTest::newRow("the last move of a handed-over 1-1: 2 positions")
        << "tabla 20:m 10:m" << 1 << 0 << 1 << 2
        << QStringList { "complete 1 tabla 20:m 9:m", "complete 1 tabla 19:m 10:m" };
    // Both enter (the first hits on 22), then two 3s among 22, 22 and 10.
    QTest::newRow("3-3 with two on the bar: enter both, then 4 ways for the rest")
        << "tabla mbar:m2 22:p 10:m" << 3 << 0 << 4 << 4
        << QStringList { "complete 4 tabla 19:m2 10:m pbar:p",
               "complete 4 tabla 22:m 16:m 10:m pbar:p", "complete 4 tabla 22:m 19:m 7:m pbar:p",
               "complete 4 tabla 22:m2 4:m pbar:p" };
    // Two moves of the stage remain but no checker does. Two in the tray are not a win, which
    // takes fifteen, so this ends as stuck.
    QTest::newRow("6-6 bears off 6 and 5, then nothing is left")
        << "tabla 6:m 5:m" << 6 << 0 << 4 << 1 << QStringList { "stuck 2 tabla mtray:m2" };
    QTest::newRow("1-1 bears off the last four: won on the fourth")
        << "tabla 1:m4 mtray:m11" << 1 << 0 << 4 << 1 << QStringList { "won 4 tabla mtray:m15" };
    // Each checker from 24 goes 0..3 steps of 6 (6 cannot bear off while 24 is full): the
    // ways to split 4 steps into parts of at most 3 are 3+1, 2+2, 2+1+1, 1+1+1+1.
    QTest::newRow("Tapa start, 6-6: 4 positions")
        << "tapa 24:m15 1:p15" << 6 << 0 << 4 << 4
        << QStringList { "complete 4 tapa 24:m13 18:m 6:m 1:p15",
               "complete 4 tapa 24:m13 12:m2 1:p15", "complete 4 tapa 24:m12 18:m2 12:m 1:p15",
               "complete 4 tapa 24:m11 18:m4 1:p15" };
    // 24 minus 6 is 18, but 18 minus 6 is 12, where the partner stands, so no checker can take a
    // second step.
    QTest::newRow("Gulbara start, 6-6: 18 to 12 is closed, all four 24 to 18")
        << "gulbara 24:m15 12:p15" << 6 << 0 << 4 << 1
        << QStringList { "complete 4 gulbara 24:m11 18:m4 12:p15" };
    // A stage without a legal move gives a list of one play with no moves, not an empty list. The
    // turn flow test relies on that when it picks a play.
    QTest::newRow("Gulbara, 6-6 at once stuck before the partner's start")
        << "gulbara 18:m 12:p15" << 6 << 0 << 4 << 1
        << QStringList { "stuck 0 gulbara 18:m 12:p15" };
}

void TestPlays::handCounted()
{
    QFETCH(QString, position);
    QFETCH(int, die1);
    QFETCH(int, die2);
    QFETCH(int, moves);
    QFETCH(int, count);
    QFETCH(QStringList, plays);
    const Position pos = parse(position);
    PlayGenerator generator;
    // The generator keeps buffers between calls, so it is not called again while this list is
    // being read.
    const std::vector<Play> &found
        = die2 == 0 ? generator.doublePlays(pos, die1, moves) : generator.plays(pos, die1, die2);
    // The count is checked even where the plays are not spelled out, so a duplicate or a missing
    // position fails the start positions too.
    QCOMPARE(int(found.size()), count);
    if (!plays.isEmpty()) {
        plays.sort();
        QCOMPARE(describeAll(found), plays);
    }
    // For a stage this is the die repeated, such as 2, 2, 2, 2 for four moves of 2, so faultOf()
    // can use one die up for each move.
    const QList<int> dice = die2 == 0 ? QList<int>(moves, die1) : QList<int> { die1, die2 };
    for (const Play &play : found) {
        const QString fault = faultOf(play, pos, dice);
        QVERIFY2(
            fault.isEmpty(), qPrintable(movesToText(play.moves()) + QStringLiteral(": ") + fault));
    }
}

// Of the sequences that reach one position, the first found is kept: the larger die first.
void TestPlays::firstSequenceIsKept()
{
    // The dice are passed as 1 and 3 and the kept sequence still starts with the 3, so the order
    // of the arguments does not decide it.
    const std::vector<Play> plays = legalPlays(parse(QStringLiteral("tabla 20:m")), 1, 3);
    QCOMPARE(plays.size(), size_t(1));
    QCOMPARE(movesToText(plays[0].moves()), QStringLiteral("20-17/3 17-16/1"));
    // The checker enters on 25 minus 6, which is 19, and runs on to 13, 7 and 1. The one on 3
    // cannot bear off with a 6 while the other is outside home, so there is no other way to play.
    const std::vector<Play> entering = legalPlays(parse(QStringLiteral("tabla mbar:m 3:m")), 6, 6);
    QCOMPARE(movesToText(entering[0].moves()), QStringLiteral("mbar-19/6 19-13/6 13-7/6 7-1/6"));
}

// Equal dice passed to plays() must mean four moves of that die, the same list as a stage of four
// and as doubleStagePlays() with its default number of moves.
void TestPlays::aDoubleThrowIsOneStage()
{
    const Position pos = parse(QStringLiteral("tabla 20:m 14:p2 10:m"));
    PlayGenerator generator;
    // Turned into strings at once, so the second call on the same generator cannot change what is
    // compared.
    const QStringList throwPlays = describeAll(generator.plays(pos, 2, 2));
    QCOMPARE(throwPlays, describeAll(generator.doublePlays(pos, 2, 4)));
    QCOMPARE(throwPlays, describeAll(doubleStagePlays(pos, 2)));
}

// Bad arguments give an empty list, unlike a throw that cannot be played, which gives one play
// without moves. The start position plays every die, so the emptiness can only come from the
// arguments.
void TestPlays::diceOutOfRange()
{
    const Position pos = Position::start(GameMode::Tabla);
    QVERIFY(legalPlays(pos, 0, 3).empty());
    QVERIFY(legalPlays(pos, 3, 7).empty());
    QVERIFY(doubleStagePlays(pos, 0).empty());
    // A stage has one to four moves, so 0 and 5 are the nearest values outside that range.
    QVERIFY(doubleStagePlays(pos, 3, 0).empty());
    QVERIFY(doubleStagePlays(pos, 3, 5).empty());
}

// The dice column lists the stages in order. Tabla and Tapa play the thrown double alone; Gulbara
// and Chelebi go on through each higher value to 6, except in Gulbara's first turn.
void TestPlays::doubleStages_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("firstTurn");
    QTest::addColumn<QList<int>>("dice");

    QTest::newRow("Tabla 3-3") << GameMode::Tabla << 3 << false << QList<int> { 3 };
    QTest::newRow("Tapa 5-5") << GameMode::Tapa << 5 << false << QList<int> { 5 };
    QTest::newRow("Gulbara 3-3: up to 6-6")
        << GameMode::Gulbara << 3 << false << QList<int> { 3, 4, 5, 6 };
    QTest::newRow("Chelebi 1-1") << GameMode::Chelebi << 1 << false
                                 << QList<int> { 1, 2, 3, 4, 5, 6 };
    QTest::newRow("Chelebi 6-6") << GameMode::Chelebi << 6 << false << QList<int> { 6 };
    QTest::newRow("Gulbara 3-3 in the first turn: as Tabla")
        << GameMode::Gulbara << 3 << true << QList<int> { 3 };
    QTest::newRow("die 0") << GameMode::Chelebi << 0 << false << QList<int> {};
}

void TestPlays::doubleStages()
{
    QFETCH(GameMode, mode);
    QFETCH(int, die);
    QFETCH(bool, firstTurn);
    QFETCH(QList<int>, dice);
    const QList<DoubleStage> stages = tabla::model::doubleStages(mode, die, firstTurn);
    // Compared before the loop so that dice[i] stays inside the expected list.
    QCOMPARE(stages.size(), dice.size());
    // Each stage starts with four full moves, and the first alone is marked as thrown;
    // afterStage() depends on that mark when nothing could be played.
    for (qsizetype i = 0; i < stages.size(); ++i)
        QCOMPARE(stages[i], (DoubleStage { dice[i], 4, i == 0 }));
}

// The columns nextDie and nextMoves count only for NextStage and HandOver. In the other rows they
// hold 0 and 4, which the test does not compare.
void TestPlays::afterStage_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<DoubleRole>("role");
    QTest::addColumn<bool>("firstTurn");
    QTest::addColumn<int>("die");
    QTest::addColumn<int>("stageMoves");
    QTest::addColumn<bool>("thrown");
    QTest::addColumn<PlayEnd>("end");
    QTest::addColumn<int>("played");
    QTest::addColumn<TurnStep>("step");
    QTest::addColumn<int>("nextDie");
    QTest::addColumn<int>("nextMoves");

    const auto thrower = DoubleRole::Thrower;
    const auto finisher = DoubleRole::Finisher;
    QTest::newRow("Tabla, four moves: the turn passes")
        << GameMode::Tabla << thrower << false << 4 << 4 << true << PlayEnd::Complete << 4
        << TurnStep::PassTurn << 0 << 4;
    QTest::newRow("Tapa, stuck after two: the turn passes")
        << GameMode::Tapa << thrower << false << 4 << 4 << true << PlayEnd::Stuck << 2
        << TurnStep::PassTurn << 0 << 4;
    // Four moves of 3 are done and the value goes up by one, so a fresh stage of four 4s begins.
    QTest::newRow("Gulbara 3-3 done: 4-4 follows")
        << GameMode::Gulbara << thrower << false << 3 << 4 << true << PlayEnd::Complete << 4
        << TurnStep::NextStage << 4 << 4;
    QTest::newRow("Gulbara 6-6 done: the turn passes")
        << GameMode::Gulbara << thrower << false << 6 << 4 << false << PlayEnd::Complete << 4
        << TurnStep::PassTurn << 0 << 4;
    QTest::newRow("Gulbara first turn, 3-3 done: the turn passes")
        << GameMode::Gulbara << thrower << true << 3 << 4 << true << PlayEnd::Complete << 4
        << TurnStep::PassTurn << 0 << 4;
    QTest::newRow("Gulbara first turn, stuck after one: the turn passes")
        << GameMode::Gulbara << thrower << true << 3 << 4 << true << PlayEnd::Stuck << 1
        << TurnStep::PassTurn << 0 << 4;
    // Two of four moves were played, so 4 minus 2, that is two moves of the same die, go to the
    // partner.
    QTest::newRow("Chelebi 4-4 stuck after two: two moves of 4 handed over")
        << GameMode::Chelebi << thrower << false << 4 << 4 << true << PlayEnd::Stuck << 2
        << TurnStep::HandOver << 4 << 2;
    // This row and the next differ in what matters by the thrown mark: a double that cannot be
    // played at all right after the throw just passes the turn, while a later stage is handed over
    // whole.
    QTest::newRow("Chelebi 4-4 thrown and nothing playable: the turn passes")
        << GameMode::Chelebi << thrower << false << 4 << 4 << true << PlayEnd::Stuck << 0
        << TurnStep::PassTurn << 0 << 4;
    QTest::newRow("Chelebi, 5-5 following and nothing playable: all of it handed over")
        << GameMode::Chelebi << thrower << false << 5 << 4 << false << PlayEnd::Stuck << 0
        << TurnStep::HandOver << 5 << 4;
    QTest::newRow("Chelebi, 5-5 stuck after three: the last move handed over")
        << GameMode::Chelebi << thrower << false << 5 << 4 << false << PlayEnd::Stuck << 3
        << TurnStep::HandOver << 5 << 1;
    // The finisher had two moves left to make, not four; the stage that follows is a full one
    // again.
    QTest::newRow("finisher completes the rest of 4-4: 5-5 follows")
        << GameMode::Chelebi << finisher << false << 4 << 2 << false << PlayEnd::Complete << 2
        << TurnStep::NextStage << 5 << 4;
    // One of three moves was played and two remain, but they lapse: the finisher goes on to its
    // own throw.
    QTest::newRow("finisher stuck: it throws, never hands back")
        << GameMode::Gulbara << finisher << false << 4 << 3 << false << PlayEnd::Stuck << 1
        << TurnStep::Throw << 0 << 4;
    QTest::newRow("finisher done with 6-6: it throws")
        << GameMode::Gulbara << finisher << false << 6 << 4 << false << PlayEnd::Complete << 4
        << TurnStep::Throw << 0 << 4;
    // The win comes on the third of four moves; it overrides both the move left over and the
    // stages that would follow.
    QTest::newRow("won in the middle of a stage")
        << GameMode::Chelebi << thrower << false << 2 << 4 << true << PlayEnd::GameWon << 3
        << TurnStep::GameWon << 0 << 4;
}

void TestPlays::afterStage()
{
    QFETCH(GameMode, mode);
    QFETCH(DoubleRole, role);
    QFETCH(bool, firstTurn);
    QFETCH(int, die);
    QFETCH(int, stageMoves);
    QFETCH(bool, thrown);
    QFETCH(PlayEnd, end);
    QFETCH(int, played);
    QFETCH(TurnStep, step);
    QFETCH(int, nextDie);
    QFETCH(int, nextMoves);
    // Only the ending and the number of moves are filled in, so the outcome has to follow from
    // these two and the stage, not from a board or a list of moves.
    Play play;
    play.end = end;
    play.moveCount = quint8(played);
    const StageOutcome outcome
        = tabla::model::afterStage(mode, role, firstTurn, { die, stageMoves, thrown }, play);
    QCOMPARE(outcome.step, step);
    // The stage in the outcome has a meaning for these two steps alone. Its last field is expected
    // to be false, since neither a raised double nor a handed-over one was thrown.
    if (step == TurnStep::NextStage || step == TurnStep::HandOver)
        QCOMPARE(outcome.stage, (DoubleStage { nextDie, nextMoves, false }));
}

// Wins are rare in ordinary positions, so the endgames carry the check on them: at least 100
// there, against one in the random games.
void TestPlays::randomThrowsAgainstBruteForce_data()
{
    QTest::addColumn<QList<Position>>("positions");
    QTest::addColumn<int>("minimumWon"); // plays that win the game, at least

    QTest::newRow("random games") << tabla::testsupport::randomPositions(2500, 42) << 1;
    QTest::newRow("endgames, bearing off") << tabla::testsupport::randomEndgames(2500, 43) << 100;
}

void TestPlays::randomThrowsAgainstBruteForce()
{
    QFETCH(QList<Position>, positions);
    QFETCH(int, minimumWon);
    tabla::testsupport::Dice dice(41);
    BruteForce brute;
    PlayGenerator generator;
    int doubles = 0;
    int stuck = 0;
    int won = 0;
    for (const Position &pos : positions) {
        if (pos.hasWon(Side::Mine))
            continue; // the game is over: nobody throws
        const int a = dice.die();
        const int b = dice.die();
        // Doubles get one to four moves, so the shortened stages that arise after a hand-over are
        // compared as well.
        const int moves = a == b ? dice.below(4) + 1 : 2;
        const std::vector<Play> &plays
            = a == b ? generator.doublePlays(pos, a, moves) : generator.plays(pos, a, b);
        const QList<int> thrown = a == b ? QList<int>(moves, a) : QList<int> { a, b };
        QSet<QString> found;
        for (const Play &play : plays) {
            const QString fault = faultOf(play, pos, thrown);
            if (!fault.isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1, %2-%3: %4: %5")
                                     .arg(pos.toText())
                                     .arg(a)
                                     .arg(b)
                                     .arg(movesToText(play.moves()), fault)));
            // faultOf() has shown by now that the moves really lead to this position, so comparing
            // positions is enough from here on.
            found.insert(play.position.toText());
            stuck += play.end == PlayEnd::Stuck ? 1 : 0;
            won += play.end == PlayEnd::GameWon ? 1 : 0;
        }
        // The set merges equal texts, so it is smaller than the list if the generator gave one
        // position twice.
        QVERIFY2(found.size() == qsizetype(plays.size()), "two plays leave the same position");
        const QSet<QString> expected
            = a == b ? brute.stageResults(pos, a, moves) : brute.throwResults(pos, a, b);
        // The sets must be equal both ways: a play the search cannot reach and a position the
        // generator left out are both failures.
        if (found != expected)
            QFAIL(qPrintable(QStringLiteral("%1, %2-%3 (%4 moves): %5 plays, brute force %6")
                                 .arg(pos.toText())
                                 .arg(a)
                                 .arg(b)
                                 .arg(moves)
                                 .arg(found.size())
                                 .arg(expected.size())));
        doubles += a == b ? 1 : 0;
    }
    // The sample holds every kind of ending.
    QVERIFY(doubles > 200);
    QVERIFY(stuck > 100);
    QVERIFY2(won >= minimumWon, qPrintable(QString::number(won)));
}

// The buffers kept from call to call must not leak anything into the next list.
void TestPlays::reusedGeneratorGivesTheSameLists()
{
    // The throws include doubles, so lists of both kinds follow each other in the same buffers,
    // and each is compared with the list from legalPlays() for the same throw.
    tabla::testsupport::Dice dice(51);
    PlayGenerator reused;
    for (const Position &pos : tabla::testsupport::randomPositions(300, 52)) {
        const int a = dice.die();
        const int b = dice.die();
        QCOMPARE(describeAll(reused.plays(pos, a, b)), describeAll(legalPlays(pos, a, b)));
    }
}

// The engine plays each generated play through its own turn flow: its throw, its bookkeeping
// after each move, handing a double over and the partner finishing it. It must keep the dice
// going exactly while the play goes on, and end every play and every stage as the model says.
void TestPlays::turnFlowAsTheEngine_data()
{
    QTest::addColumn<QList<Position>>("positions");

    QTest::newRow("random games") << tabla::testsupport::randomPositions(3000, 62);
    QTest::newRow("endgames, bearing off") << tabla::testsupport::randomEndgames(1500, 63);
}

// Each round sets the thrower up, throws and lets the engine act out one picked play. A plain
// throw ends there; a double goes on through stages, and after a hand-over the finisher takes the
// thrower's place. The model says after each play what must come next, and the engine's turn state
// and last record sent are checked against it.
void TestPlays::turnFlowAsTheEngine()
{
    QFETCH(QList<Position>, positions);
    using namespace tabla;
    tabla::testsupport::Dice dice(61);
    PlayGenerator generator;
    RecordingHost throwerHost;
    RecordingHost finisherHost;
    Engine thrower(&throwerHost);
    Engine finisher(&finisherHost);
    QList<int> rolls;
    // The engine takes its dice from this list, which is refilled before each throw. A throw
    // asking for more than the two values put there would find the list empty.
    thrower.setDiceSource([&rolls] { return rolls.takeFirst(); });
    // Collects the steps that came up in all rounds, so the last check can tell whether a row of
    // data reached all five kinds.
    QSet<TurnStep> seen;

    for (qsizetype i = 0; i < positions.size(); ++i) {
        // A copy, because the stages of a double move it on and a hand-over mirrors it.
        Position pos = positions[i];
        if (pos.hasWon(Side::Mine))
            continue; // the game is over: nobody throws
        // Doubles are rarer than the stages they start: throw one every other time.
        const int a = dice.die();
        const int b = i % 2 == 0 ? a : dice.die();
        const bool firstTurn = dice.below(4) == 0;
        const QString context = QStringLiteral("%1, %2-%3%4")
                                    .arg(pos.toText())
                                    .arg(a)
                                    .arg(b)
                                    .arg(firstTurn ? QStringLiteral(", first turn") : QString());

        // The engines live through the whole loop and end a round won, waiting or about to throw.
        // The board, the opening, the first turn and the turn state are therefore all set again
        // before the dice are thrown.
        thrower.setPosition(pos);
        thrower.restoreOpening(false);
        thrower.setFirstTurn(firstTurn);
        thrower.restoreTurnState(TurnState::Throw);
        rolls = { a, b };
        thrower.throwDice();

        // Plays the moves of `play` on `e` through its bookkeeping; false if it left the
        // play state before the last move or does not offer the die.
        const auto drive = [&](Engine &e, const Play &play, TurnState playing) -> QString {
            // A play without moves skips this loop, so the state the engine reached by itself, for
            // example straight after the throw, is what the caller then checks.
            for (int k = 0; k < play.moveCount; ++k) {
                const Move &m = play.moveArray[k];
                // The state is read before each move: an engine that ends the turn too early is
                // caught here, while the end after the last move is left to the caller.
                if (e.turnState() != playing)
                    return QStringLiteral("the turn ended before move %1").arg(k + 1);
                // The left die is preferred and the right one is the fallback, so with equal dice
                // the right is taken once the left is used or not playable.
                if (e.dice().leftValue == m.die && e.dice().leftPlayable && !e.dice().leftUsed)
                    e.setUpDice([&](DiceState &d) { d.leftSelected = true; });
                else if (e.dice().rightValue == m.die && e.dice().rightPlayable
                    && !e.dice().rightUsed)
                    e.setUpDice([&](DiceState &d) { d.rightSelected = true; });
                else
                    return QStringLiteral("die %1 not offered").arg(m.die);
                e.setUpDice([&](DiceState &d) { d.selectedValue = m.die; });
                if (!e.canMove(m.from, m.die))
                    return QStringLiteral("CanMove refuses %1").arg(movesToText({ &m, 1 }));
                // The selection is copied into the marks for the dice this move uses before the
                // move is made, so that they are in place when afterMyMove() does its bookkeeping.
                e.setUpDice([&](DiceState &d) {
                    d.moveUsesLeft = e.dice().leftSelected;
                    d.moveUsesRight = e.dice().rightSelected;
                });
                e.moveAtOnce(m.from, m.to, true);
                // Has to follow the move, since it works from the new board; the next pass of the
                // loop sees the dice and the turn state it leaves.
                e.afterMyMove();
            }
            return {};
        };

        // Returns a copy of the play, which stays valid when the generator is called for the next
        // stage. The list is never empty here, as a stuck throw still gives one play without
        // moves.
        const auto pick = [&dice](const std::vector<Play> &plays) {
            return plays[dice.below(int(plays.size()))];
        };

        if (a != b) {
            const Play play = pick(generator.plays(pos, a, b));
            const QString fault = drive(thrower, play, TurnState::Play);
            QVERIFY2(fault.isEmpty(), qPrintable(context + QStringLiteral(": ") + fault));
            // If the play did not win, the turn must have gone to the partner whether or not both
            // dice were used: the engine waits and its last command is y.
            if (play.end == PlayEnd::GameWon)
                QVERIFY2(thrower.turnState() == TurnState::Won, qPrintable(context));
            else
                QVERIFY2(thrower.turnState() == TurnState::Waiting
                        && throwerHost.lastSent().command == "y",
                    qPrintable(context));
            continue;
        }

        // A double, stage by stage, until the turn passes, the finisher throws or the game
        // is won.
        DoubleStage stage { a, 4, true };
        // The role, the engine pointer and the stage together say who plays what in the next pass.
        // The first pass is the thrower with the double it has just thrown.
        DoubleRole role = DoubleRole::Thrower;
        Engine *e = &thrower;
        for (;;) {
            const TurnState playing
                = role == DoubleRole::Thrower ? TurnState::Play : TurnState::FinishDouble;
            const Play play = pick(generator.doublePlays(pos, stage.die, stage.moves));
            const QString at = context
                + QStringLiteral(", stage %1x%2 %3: %4")
                      .arg(stage.die)
                      .arg(stage.moves)
                      .arg(role == DoubleRole::Thrower ? "thrower" : "finisher")
                      .arg(movesToText(play.moves()));
            const QString fault = drive(*e, play, playing);
            QVERIFY2(fault.isEmpty(), qPrintable(at + QStringLiteral(": ") + fault));
            // The model's position leads from here on; the engine is expected to have made the
            // same moves on its own board.
            pos = play.position;
            // A first turn belongs to the thrower alone, which matches the finisher being set up
            // below with its first turn switched off.
            const StageOutcome outcome = tabla::model::afterStage(
                pos.mode(), role, role == DoubleRole::Thrower && firstTurn, stage, play);
            seen.insert(outcome.step);
            // The first letter is enough to tell the two records apart: y passes the turn and o
            // hands the double over.
            const QByteArray sent = (role == DoubleRole::Thrower ? throwerHost : finisherHost)
                                        .lastSent()
                                        .command.left(1);
            switch (outcome.step) {
            case TurnStep::GameWon:
                QVERIFY2(e->turnState() == TurnState::Won, qPrintable(at));
                break;
            case TurnStep::PassTurn:
                QVERIFY2(e->turnState() == TurnState::Waiting && sent == "y", qPrintable(at));
                break;
            case TurnStep::Throw:
                QVERIFY2(e->turnState() == TurnState::Throw, qPrintable(at));
                break;
            case TurnStep::NextStage:
                // The engine raises the dice at once, and hands over (or, finishing, throws)
                // at once when the new value cannot be played; the model lets that stage end
                // stuck without a move.
                if (isPlayable(pos, outcome.stage.die))
                    QVERIFY2(e->turnState() == playing && e->dice().leftValue == outcome.stage.die
                            && e->dice().rightValue == outcome.stage.die
                            && e->dice().movesPlayed == 0,
                        qPrintable(at));
                // Nothing was checked if the new value cannot be played. The next pass then picks
                // the play without moves, afterStage() answers HandOver or Throw, and that case
                // checks the state the engine has already reached.
                break;
            case TurnStep::HandOver: {
                QVERIFY2(e->turnState() == TurnState::Waiting && sent == "o", qPrintable(at));
                // The partner's copy takes the rest over in its own view.
                pos = pos.mirrored();
                // The finisher needs the mirrored board and the waiting state before the record
                // arrives, because the handed-over moves are judged on its own board.
                finisher.setPosition(pos);
                finisher.setFirstTurn(false);
                finisher.restoreTurnState(TurnState::Waiting);
                finisher.setReadyForEvent(true);
                // The record goes in exactly as the thrower's host caught it, so this also checks
                // that one engine understands what the other sends; processEvent() then acts on
                // it.
                finisher.handleRecord(throwerHost.lastSent());
                finisher.processEvent();
                // The finisher counts the thrower's moves as played: with two moves handed over,
                // movesPlayed is 2 and 4 minus 2 are left. If the die is closed to it as well, it
                // goes straight to its own throw.
                if (isPlayable(pos, outcome.stage.die))
                    QVERIFY2(finisher.turnState() == TurnState::FinishDouble
                            && finisher.dice().leftValue == outcome.stage.die
                            && 4 - finisher.dice().movesPlayed == outcome.stage.moves,
                        qPrintable(at));
                else
                    QVERIFY2(finisher.turnState() == TurnState::Throw, qPrintable(at));
                // The role and the engine change together. afterStage() gives a finisher no
                // hand-over, so this happens at most once for a double.
                role = DoubleRole::Finisher;
                e = &finisher;
                break;
            }
            }
            // The loop comes to an end because a following stage has a higher die, up to 6, and a
            // hand-over happens once at most.
            if (outcome.step != TurnStep::NextStage && outcome.step != TurnStep::HandOver)
                break;
            stage = outcome.stage;
        }
    }
    // Every way a stage can end came up.
    QCOMPARE(seen.size(), 5);
}

// This main() creates a core application without a graphical interface: the engines talk to
// recording hosts and need no window.
QTEST_GUILESS_MAIN(TestPlays)
#include "tst_plays.moc"
