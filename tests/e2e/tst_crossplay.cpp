// A copy of the other system's build, played over real TCP on 127.0.0.1: the Windows program
// under Wine against this Linux test, and this test cross-built for Windows under Wine against
// the Linux program (tests/wine/run.sh starts the partner and runs this both ways).
//
// The partner is `tabla --bot 1 PORT` started as the second copy on its computer (another copy
// of its own system holds the single-instance lock): it listens on PORT + 5000 and connects
// back to PORT - 5000, where the copy of this test listens and from where it calls, as the
// first copy with "Двама на един комп" pressed. TABLA_CROSS_PORT gives PORT; without it
// there is no partner and the test is skipped.
//
// For every game (the four games and the two mixed series), once with the original records
// only and once with every extension offered, a whole game is played, each with a partner
// started anew (the runner names one row at a time: a partner that offers the extensions
// carries its running week from one session into the next, which a new partner would not
// agree with): the copy here, played by
// the random player, must meet no warning, see the partner's name in Windows-1251 as the
// program writes it, agree with the partner on the extensions, and score the game.
#include "enginechecks.h"
#include "netcopies.h"
#include "protocol/extension.h"
#include "twocopies.h"
#include "ui/linktexts.h"

#include <QTemporaryDir>
#include <QTest>
#include <iterator>
#include <tuple>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

int ScoredGames(const model::Score &s)
{
    return s.myWeeks * 7 + s.partnerWeeks * 7 + s.myWeekPoints + s.partnerWeekPoints;
}

} // namespace

class TestCrossPlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_port = qEnvironmentVariableIntValue("TABLA_CROSS_PORT");
        if (!m_port)
            QSKIP("no partner of the other system (TABLA_CROSS_PORT)");
    }
    void wholeGame_data();
    void wholeGame();
    void cleanupTestCase()
    {
        if (m_port)
            QVERIFY2(m_sessions > 0, "no session was played");
    }

private:
    int m_port = 0;
    int m_sessions = 0;
};

void TestCrossPlay::wholeGame_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<bool>("extensions");
    // In the order of GameNames; Latin names, so that a row can be named on any command line.
    const char *names[] = { "mixed", "mixed with chelebi", "tabla", "gulbara", "tapa", "chelebi" };
    static_assert(std::size(names) == std::tuple_size_v<decltype(GameNames)>);
    for (int game = 0; game < int(GameNames.size()); ++game) {
        QTest::addRow("%s, original records", names[game]) << game << false;
        QTest::addRow("%s, every extension", names[game]) << game << true;
    }
}

void TestCrossPlay::wholeGame()
{
    QFETCH(int, game);
    QFETCH(bool, extensions);

    QTemporaryDir tmp;
    NetCopy copy(QStringLiteral("Ана"), true);
    if (extensions)
        copy.engine.setOfferedFeatures(protocol::FeatureSet::all());
    QVERIFY(!copy.link.takeInstanceLock(tmp.path()));
    // The partner's previous session may still be closing on its side.
    QVERIFY2(waitFor(
                 [&] {
                     copy.link.start(m_port, false);
                     copy.link.startListening();
                     return copy.link.isListening();
                 },
                 15000, 200),
        "this copy cannot listen");
    QVERIFY(copy.link.setTwoOnComp(true));

    copy.ui.game = GameNames[size_t(game)];
    copy.link.toggleConnection();
    QVERIFY2(waitFor([&] { return copy.engine.sessionActive(); }, 30000),
        qPrintable(copy.ui.warnings.join(u'\n')));
    ++m_sessions;
    QCOMPARE(copy.engine.partnerName(), toWire(QStringLiteral("Компютър Начинаещ")));
    if (extensions)
        QVERIFY2(copy.engine.agreedFeatures() == protocol::FeatureSet::all(),
            copy.engine.agreedFeatures().toWire().constData());
    else
        QVERIFY(copy.engine.agreedFeatures().isEmpty());

    RandomPlayer player(copy.engine, quint32(5 + game));
    player.resignPerMille = 0;
    const int before = ScoredGames(copy.engine.score());
    const bool played = waitFor(
        [&] {
            if (ScoredGames(copy.engine.score()) > before)
                return true;
            if (player.wantsToAct())
                player.act();
            return !player.error().isEmpty() || !copy.engine.sessionActive();
        },
        300000, 1);
    QVERIFY2(played && player.error().isEmpty() && copy.engine.sessionActive(),
        qPrintable(player.error() + u'\n' + copy.ui.warnings.join(u'\n') + u'\n'
            + dumpState(copy.engine)));
    QVERIFY2(copy.ui.warnings.isEmpty(), qPrintable(copy.ui.warnings.join(u'\n')));
    QVERIFY2(boardFault(copy.engine).isEmpty(), qPrintable(boardFault(copy.engine)));

    // Ends the session from this side; the partner waits for the next one.
    copy.link.toggleConnection();
    QVERIFY(waitFor([&] { return !copy.engine.sessionActive(); }, 15000));
}

QTEST_MAIN(TestCrossPlay)
#include "tst_crossplay.moc"
