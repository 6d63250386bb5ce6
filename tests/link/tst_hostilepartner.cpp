// A partner's copy that breaks the rules, scripted by hand over real TCP connections on
// 127.0.0.1: every record that the rules forbid ends the session with its warning, and the
// honest copy's board and score stay as they were before it.
#include "fakepartner.h"

#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

const char *const GameNameOf[] = { "Обикновенна табла", "Гюлбаара", "Тапа", "Челеби" };

// A step of a script: a record the fake partner sends (played back on the honest copy before
// the next step); "L": the honest copy's player takes its turn (throws and plays the first
// legal move it finds until the turn is the partner's again); "T": it only throws;
// "P:<position>": the board is set to a position given in the partner's own view ("m" the
// partner's checkers, "start" the starting position).
bool isLocalTurn(const QString &step)
{
    return step == QStringLiteral("L");
}

// Everything the honest copy has been told is played back and nothing is animated.
bool settled(const Engine &e)
{
    return e.eventQueue().empty() && !e.animation().moveAnimating && !e.animation().diceRolling;
}

} // namespace

class HostilePartnerTest : public QObject
{
    Q_OBJECT

private slots:
    void forbiddenRecordEndsSession_data();
    void forbiddenRecordEndsSession();
};

void HostilePartnerTest::forbiddenRecordEndsSession_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("prelude"); // legal steps, played back before the attack
    QTest::addColumn<QString>("attack");
    QTest::addColumn<int>("fault");

    // The partner wins the opening with 2-1 against the honest copy's 1-1 (its first turn),
    // unless a row says otherwise. The honest copy throws 1-1 first, then 6-5 for ever.
    const QString opening = QStringLiteral("f21");
    const QString modes[] = { QStringLiteral("tabla"), QStringLiteral("gulbara"),
        QStringLiteral("tapa"), QStringLiteral("chelebi") };
    for (int m = 0; m < 4; ++m) {
        const QString &mode = modes[m];
        const QByteArray tag = mode.toLatin1();
        const bool chains = m == 1 || m == 3;
        const auto row = [&](const char *name) {
            return &QTest::newRow(QByteArray(tag + ": " + name).constData());
        };
        const auto start = QStringLiteral("P:") + mode + QStringLiteral(" start");

        *row("a die it did not throw")
            << m << QStringList { start, opening, QStringLiteral("L") } << QStringLiteral("m24186")
            << int(PartnerFault::DieNotThrown);
        *row("a die played twice")
            << m << QStringList { start, opening, QStringLiteral("L"), QStringLiteral("m24231") }
            << QStringLiteral("m23221") << int(PartnerFault::DieUsedTwice);
        // Landing with a 1 on two of the honest copy's checkers (on one in Gulbara).
        const QString blocked = QStringLiteral("P:") + mode
            + (m == 1 ? QStringLiteral(" 24:m13 10:m2 9:p 1:p14")
                      : QStringLiteral(" 24:m13 10:m2 9:p2 1:p13"));
        *row("a move onto a blocked point")
            << m << QStringList { blocked, opening, QStringLiteral("L") }
            << QStringLiteral("m10091") << int(PartnerFault::MoveAgainstRules);
        *row("a move from an empty row")
            << m << QStringList { start, opening, QStringLiteral("L") } << QStringLiteral("m15141")
            << int(PartnerFault::MoveAgainstRules);
        // Entering with a 2 onto two of the honest copy's checkers; where nobody is hit, from
        // an empty bar.
        const QString bar = m == 0 || m == 3
            ? QStringLiteral("P:") + mode + QStringLiteral(" 24:m13 mbar:m2 23:p2 22:p2 1:p11")
            : start;
        *row("entering against the rules")
            << m << QStringList { bar, opening, QStringLiteral("L") } << QStringLiteral("m27232")
            << int(PartnerFault::MoveAgainstRules);
        *row("bearing off with a checker outside home")
            << m
            << QStringList { QStringLiteral("P:") + mode + QStringLiteral(" 24:m 2:m14 13:p15"),
                   opening, QStringLiteral("L") }
            << QStringLiteral("m02282") << int(PartnerFault::MoveAgainstRules);
        *row("passing with a playable die")
            << m << QStringList { start, opening, QStringLiteral("L") } << QStringLiteral("y")
            << int(PartnerFault::PassWithPlayableDie);
        *row("a throw while it is to play")
            << m << QStringList { start, opening, QStringLiteral("L") } << QStringLiteral("n43")
            << int(PartnerFault::ThrowOutOfTurn);
        *row("a second opening throw")
            << m << QStringList { start, opening } << QStringLiteral("f43")
            << int(PartnerFault::OpeningThrowTwice);
        // The honest copy wins the opening with 2-1 against the partner's 1-1 and is to play.
        *row("a move in the honest copy's turn")
            << m << QStringList { start, QStringLiteral("f11"), QStringLiteral("T") }
            << QStringLiteral("m24231") << int(PartnerFault::MoveOutOfTurn);

        // A whole first turn of the partner, then the honest copy's turn: the partner is to
        // throw, and (in its second turn) a stuck double of Gulbara and Chelebi goes to the
        // honest copy with the count of moves it played.
        const QStringList firstTurns { start, opening, QStringLiteral("L"),
            m == 0 || m == 3 ? QStringLiteral("m13112") : QStringLiteral("m24222"),
            QStringLiteral("m24231"), QStringLiteral("y"), QStringLiteral("L") };
        *row("a move before its throw")
            << m << firstTurns << QStringLiteral("m24231") << int(PartnerFault::MoveBeforeThrow);
        // After one move of 3-3 the partner is stuck: 21 and 5 lead onto the honest copy's
        // points.
        QStringList stuck = firstTurns;
        stuck << (QStringLiteral("P:") + mode
            + (m == 1 ? QStringLiteral(" 24:m 5:m14 18:p 2:p14")
                      : QStringLiteral(" 24:m 5:m14 18:p2 2:p13")))
              << QStringLiteral("n33") << QStringLiteral("m24213");
        *row("a stuck double handed over with a wrong count")
            << m << stuck << QStringLiteral("o31nnyn")
            << int(chains ? PartnerFault::HandOverWrongCount : PartnerFault::HandOverAgainstRules);
    }
}

void HostilePartnerTest::forbiddenRecordEndsSession()
{
    QFETCH(int, mode);
    QFETCH(QStringList, prelude);
    QFETCH(QString, attack);
    QFETCH(int, fault);

    FakeSession s;
    const QString failed = s.open(QString::fromUtf8(GameNameOf[mode]));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    Engine &e = s.a.engine;
    QCOMPARE(int(e.gameMode()), mode);

    // The honest copy's throws: 1-1 for the opening (2-1 when the partner throws 1-1), then
    // 6-5 for ever.
    int throwsMade = 0;
    bool partnerOpensLow = prelude.contains(QStringLiteral("f11"));
    e.setDiceSource([&] {
        const int n = throwsMade++;
        if (n < 2)
            return partnerOpensLow ? (n == 0 ? 2 : 1) : 1;
        return n % 2 == 0 ? 6 : 5;
    });

    for (const QString &step : prelude) {
        if (step.startsWith(QStringLiteral("P:"))) {
            const QString text = step.mid(2);
            std::optional<model::Position> pos = text.endsWith(QStringLiteral(" start"))
                ? std::optional(model::Position::start(model::GameMode(mode)))
                : model::Position::fromText(text);
            QVERIFY2(pos, qPrintable(text));
            e.setPosition(pos->mirrored());
            continue;
        }
        if (isLocalTurn(step)) {
            // The honest player throws when it is its turn, and plays the first legal move
            // it finds until the turn is the partner's.
            QVERIFY2(waitFor([&] {
                return !e.animation().diceRolling && !e.animation().moveAnimating
                    && e.turnState() == TurnState::Throw;
            }),
                qPrintable(QStringLiteral("not the honest copy's throw before \"L\"")));
            e.clickLeftDie();
            for (int moves = 0; moves < 8; ++moves) {
                QVERIFY(waitFor([&] {
                    return settled(e)
                        && (e.turnState() == TurnState::Waiting || e.dice().dieAttached);
                }));
                if (e.turnState() == TurnState::Waiting)
                    break;
                int row = 1;
                while (row <= RowCount && !e.canMove(row, e.dice().selectedValue))
                    ++row;
                QVERIFY2(row <= RowCount, "a die is attached that cannot be played");
                e.setRowUnderPointer(row);
                e.clickBoard();
            }
            continue;
        }
        if (step == QStringLiteral("T")) {
            QVERIFY(waitFor([&] {
                return !e.animation().diceRolling && !e.animation().moveAnimating
                    && e.turnState() == TurnState::Throw;
            }));
            e.clickLeftDie();
            QVERIFY(waitFor([&] { return settled(e); }));
            continue;
        }
        s.fake.send(makeRecord(step.toLatin1().constData()));
        QTest::qWait(50); // over loopback the record is read well within this
        // An opening throw waits in the queue until the honest copy has thrown too.
        if (!step.startsWith(QLatin1Char('f')) || e.turnState() != TurnState::Throw)
            QVERIFY2(waitFor([&] { return settled(e); }), qPrintable(step));
        QVERIFY2(e.sessionActive(), qPrintable(QStringLiteral("refused the legal ") + step));
    }
    QVERIFY2(e.partnerFault().isEmpty(), qPrintable(e.partnerFault()));

    const model::Position before = e.position();
    const QString scoreBefore = e.view().resultLabel + e.view().result7Label + e.view().marsLabel;

    s.fake.send(makeRecord(attack.toLatin1().constData()));
    s.fake.send(makeRecord("c", QStringLiteral("след нарушението")));
    const QString warning = partnerFaultWarning(PartnerFault(fault));
    QVERIFY2(waitFor([&] { return !s.a.ui.warnings.isEmpty(); }),
        qPrintable(QStringLiteral("no warning for ") + attack));
    QCOMPARE(s.a.ui.warnings, QStringList { warning });
    QVERIFY(!e.sessionActive());
    QCOMPARE(e.position().toText(), before.toText());
    QCOMPARE(e.view().resultLabel + e.view().result7Label + e.view().marsLabel, scoreBefore);
    QVERIFY(!s.a.host.partnerLines.contains(QStringLiteral("след нарушението")));
}

QTEST_MAIN(HostilePartnerTest)
#include "tst_hostilepartner.moc"
