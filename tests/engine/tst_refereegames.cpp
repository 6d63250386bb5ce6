// Honest copies are never refused: two copies play many random games of every game and both
// mixed series against each other, their records cut into random pieces, while each judges
// every record of the other by the rules. Any refusal fails the run (EnginePair checks it at
// every step) with the seed that reproduces it.
//
// TABLA_FAIR_GAMES sets the games per row (default 40, a few hundred games in all, which
// keeps the run short under the sanitizers); a long soak sets it higher.
#include "enginepair.h"

#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;

class RefereeGamesTest : public QObject
{
    Q_OBJECT

private slots:
    void honestCopiesAreNeverRefused_data();
    void honestCopiesAreNeverRefused();
};

void RefereeGamesTest::honestCopiesAreNeverRefused_data()
{
    QTest::addColumn<int>("name");
    QTest::addColumn<bool>("interleaved");
    QTest::addColumn<quint32>("seed");
    const char *tags[] = { "tabla", "gulbara", "tapa", "chelebi", "mixed", "mixed+chelebi" };
    const int names[] = { 2, 3, 4, 5, 0, 1 }; // GameNames
    quint32 seed = 7000;
    for (int i = 0; i < 6; ++i) {
        QTest::addRow("%s lockstep %u", tags[i], ++seed) << names[i] << false << seed;
        QTest::addRow("%s interleaved %u", tags[i], ++seed) << names[i] << true << seed;
    }
}

void RefereeGamesTest::honestCopiesAreNeverRefused()
{
    QFETCH(int, name);
    QFETCH(bool, interleaved);
    QFETCH(quint32, seed);
    const int games = qEnvironmentVariableIsSet("TABLA_FAIR_GAMES")
        ? qEnvironmentVariableIntValue("TABLA_FAIR_GAMES")
        : 40;

    EnginePair t(seed, EnginePair::RandomCuts);
    t.a.setAutoAttachChecked(seed % 3 != 0);
    t.b.setAutoAttachChecked(seed % 2 != 0);
    if (interleaved) {
        // Resignations at any moment: records of a game cross the other's resignation and
        // the next game's start on the wire.
        t.resignAnyTime = true;
        t.playerA->resignPerMille = t.playerB->resignPerMille = 40;
    }
    t.connect(GameNames[size_t(name)]);
    QVERIFY(t.a.referee().tracking() && t.b.referee().tracking());

    const QString failure = interleaved ? t.runInterleaved(games) : t.runLockstep(games);
    if (!failure.isEmpty())
        qWarning().noquote() << failure;
    QVERIFY2(failure.isEmpty(), qPrintable(failure.left(400)));
    QVERIFY(t.a.partnerFault().isEmpty() && t.b.partnerFault().isEmpty());
    QVERIFY(t.gamesDoneA >= games && t.gamesDoneB >= games);
    qDebug("%d games, %lld ticks, moves %d/%d, resignations %d/%d", t.gamesDoneA, t.ticks,
        t.playerA->moves(), t.playerB->moves(), t.playerA->resignations(),
        t.playerB->resignations());
}

QTEST_MAIN(RefereeGamesTest)
#include "tst_refereegames.moc"
