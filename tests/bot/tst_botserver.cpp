// `tabla --bot 1 PORT` as a process, played over real TCP on 127.0.0.1 by a copy in this
// test that speaks only the ordinary records (an Engine and its Connection, played by the
// random player). The test holds the single-instance lock in the program's temporary
// directory, so the bot plays it as the second copy on this computer does: it listens on
// PORT + 5000 and connects back to PORT - 5000, where this copy listens.
#include "enginechecks.h"
#include "netcopies.h"
#include "program.h"
#include "twocopies.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace tabla;
using namespace tabla::testsupport;

class TestBotServer : public QObject
{
    Q_OBJECT

private slots:
    void gamesOverTcp_data();
    void gamesOverTcp();
    void refusesABadLevel();
};

void TestBotServer::gamesOverTcp_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<int>("games");
    QTest::newRow("tabla") << 2 << 2;
    QTest::newRow("mixed with chelebi") << 1 << 2;
}

void TestBotServer::gamesOverTcp()
{
    QFETCH(int, game);
    QFETCH(int, games);

    QTemporaryDir tmp;
    NetCopy copy(QStringLiteral("Ана"), true);
    QVERIFY(!copy.link.takeInstanceLock(tmp.path())); // this copy holds it
    const int base = freeBasePort();
    QVERIFY(base != 0);
    copy.link.start(base, false);
    copy.link.startListening();
    QVERIFY(copy.link.setTwoOnComp(true));
    QVERIFY(copy.link.isListening());

    QProcess bot;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The lock lives in the user's runtime directory: the bot finds this test's copy there.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path());
    env.insert(QStringLiteral("TABLA_BOT_FAST"), QStringLiteral("1"));
    // No windows: neither a display nor a platform plugin is needed.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    bot.setProcessEnvironment(env);
    bot.start(programPath(), { QStringLiteral("--bot"), QStringLiteral("1"), QString::number(base) });
    QVERIFY2(bot.waitForStarted(5000), qPrintable(bot.errorString()));
    QStringList lines;
    const auto readLines = [&] {
        while (bot.canReadLine())
            lines << QString::fromUtf8(bot.readLine()).trimmed();
    };
    QVERIFY(waitFor(
        [&] {
            readLines();
            return !lines.isEmpty();
        },
        10000));
    QCOMPARE(lines.first(), QStringLiteral("listening %1").arg(base + 5000));

    copy.ui.game = GameNames[size_t(game)];
    copy.link.toggleConnection();
    QVERIFY2(waitFor([&] { return copy.engine.sessionActive(); }, 10000),
        qPrintable(copy.ui.warnings.join(u'\n')));
    QCOMPARE(copy.engine.partnerName(), toWire(QStringLiteral("Компютър Начинаещ")));

    RandomPlayer player(copy.engine, 5);
    player.resignPerMille = 0;
    const QRegularExpression gameLine(
        QStringLiteral("^game (\\d+) (tabla|gulbara|tapa|chelebi) (won|lost)( mars)? score (\\d+):(\\d+)$"));
    int results = 0;
    const bool played = waitFor(
        [&] {
            readLines();
            results = int(std::count_if(lines.begin(), lines.end(),
                [](const QString &l) { return l.startsWith(QStringLiteral("game ")); }));
            if (results >= games)
                return true;
            if (player.wantsToAct())
                player.act();
            return !player.error().isEmpty() || !copy.engine.sessionActive();
        },
        300000, 1);
    QVERIFY2(played, qPrintable(lines.join(u'\n') + u'\n' + dumpState(copy.engine)));
    QVERIFY2(player.error().isEmpty(), qPrintable(player.error()));
    QVERIFY(copy.engine.sessionActive());
    QVERIFY(copy.ui.warnings.isEmpty());

    // Each game's line, in order; the last one's score is this copy's, seen from the other side.
    int n = 0;
    QRegularExpressionMatch last;
    for (const QString &line : lines) {
        if (!line.startsWith(QStringLiteral("game ")))
            continue;
        const QRegularExpressionMatch m = gameLine.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        QCOMPARE(m.captured(1).toInt(), ++n);
        last = m;
    }
    // Each copy scores a game at the end of its own end-of-game period, so this copy may score
    // the last game a little after the bot printed it.
    waitFor([&] {
        const model::Score &score = copy.engine.score();
        return score.myWeeks + score.partnerWeeks > 0
            || (int(score.partnerWeekPoints) == last.captured(5).toInt()
                && int(score.myWeekPoints) == last.captured(6).toInt());
    },
        10000);
    if (copy.engine.score().myWeeks + copy.engine.score().partnerWeeks == 0) {
        QCOMPARE(last.captured(5).toInt(), int(copy.engine.score().partnerWeekPoints));
        QCOMPARE(last.captured(6).toInt(), int(copy.engine.score().myWeekPoints));
    }

    // SIGTERM ends it cleanly.
    ::kill(pid_t(bot.processId()), SIGTERM);
    QVERIFY(bot.waitForFinished(10000));
    QCOMPARE(bot.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bot.exitCode(), 0);
    readLines();
    QVERIFY2(lines.last().startsWith(QStringLiteral("stopped after")), qPrintable(lines.last()));
    const QString errors = QString::fromUtf8(bot.readAllStandardError());
    QVERIFY2(!errors.contains(QStringLiteral("QGuiApplication")), qPrintable(errors));
    // The partner's connection went away with the bot: this copy's session ends.
    QVERIFY(waitFor([&] { return !copy.engine.sessionActive(); }, 10000));
}

void TestBotServer::refusesABadLevel()
{
    QProcess bot;
    bot.start(programPath(), { QStringLiteral("--bot"), QStringLiteral("4") });
    QVERIFY(bot.waitForFinished(10000));
    QCOMPARE(bot.exitCode(), 2);
    QVERIFY(bot.readAllStandardError().contains("usage"));
}

QTEST_MAIN(TestBotServer)
#include "tst_botserver.moc"
