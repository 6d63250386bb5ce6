// `tabla --bot 1 PORT` as a process, played over real TCP on 127.0.0.1 by a copy in this
// test (an Engine and its Connection, played by the random player): one that speaks only the
// ordinary records, and one that offers every extension, as the program with windows does.
// The test holds the single-instance lock in the program's temporary directory, so the bot
// plays it as the second copy on this computer does: it listens on PORT + 5000 and connects
// back to PORT - 5000, where this copy listens.
#include "enginechecks.h"
#include "netcopies.h"
#include "program.h"
#include "protocol/extension.h"
#include "twocopies.h"
#include "ui/linktexts.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

// The bot as a process next to a copy of this test: the copy holds the lock and listens on
// its shifted port, the bot is started as the second copy and reports where it listens.
struct BotAndCopy
{
    explicit BotAndCopy(bool extensions)
        : copy(QStringLiteral("Ана"), true)
    {
        if (extensions)
            copy.engine.setOfferedFeatures(protocol::FeatureSet::all());
    }
    ~BotAndCopy()
    {
        if (bot.state() != QProcess::NotRunning) {
            bot.kill();
            bot.waitForFinished(5000);
        }
    }

    // Empty when the bot listens.
    QString start(const QStringList &environment = {})
    {
#ifdef Q_OS_WIN
        // There the lock lives in the user's local application data, under Tabla.
        const QString lockDirectory = tmp.filePath(QStringLiteral("Tabla"));
        QDir().mkpath(lockDirectory);
#else
        const QString lockDirectory = tmp.path();
#endif
        if (copy.link.takeInstanceLock(lockDirectory))
            return QStringLiteral("the lock is taken");
        base = freeBasePort();
        if (!base)
            return QStringLiteral("no free ports");
        if (!copy.startTwoOnComp(base, false))
            return QStringLiteral("the copy does not listen");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The lock lives in the user's runtime directory: the bot finds this test's copy there.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path());
#ifdef Q_OS_WIN
        env.insert(QStringLiteral("LOCALAPPDATA"), QDir::toNativeSeparators(tmp.path()));
#endif
        env.insert(QStringLiteral("TABLA_BOT_FAST"), QStringLiteral("1"));
        for (const QString &setting : environment)
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        // No windows: neither a display nor a platform plugin is needed.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        bot.setProcessEnvironment(env);
        bot.start(
            programPath(), { QStringLiteral("--bot"), QStringLiteral("1"), QString::number(base) });
        if (!bot.waitForStarted(5000))
            return bot.errorString();
        if (!waitFor(
                [&] {
                    readLines();
                    return !lines.isEmpty();
                },
                10000))
            return QStringLiteral("the bot said nothing");
        const QString expected = QStringLiteral("listening %1").arg(base + 5000);
        return lines.first() == expected ? QString() : lines.first();
    }

    void readLines()
    {
        while (bot.canReadLine())
            lines << QString::fromUtf8(bot.readLine()).trimmed();
    }
    int gameLines()
    {
        readLines();
        return int(std::count_if(lines.begin(), lines.end(),
            [](const QString &l) { return l.startsWith(QStringLiteral("game ")); }));
    }

    // The copy calls the bot; true once its session runs.
    bool connect(const QString &game = GameNames[2])
    {
        copy.ui.game = game;
        copy.link.toggleConnection();
        return waitFor([&] { return copy.engine.sessionActive(); }, 10000);
    }

    // The random player plays until the bot has reported `games` games in all (or `until`
    // holds), the session ends or the player errs.
    bool play(int games, const std::function<bool()> &until = {})
    {
        if (!player) {
            player.emplace(copy.engine, 5);
            player->resignPerMille = 0;
        }
        return waitFor(
                   [&] {
                       if (gameLines() >= games || (until && until()))
                           return true;
                       if (player->wantsToAct())
                           player->act();
                       return !player->error().isEmpty() || !copy.engine.sessionActive();
                   },
                   300000, 1)
            && player->error().isEmpty() && copy.engine.sessionActive();
    }
    QString describe()
    {
        readLines();
        return lines.join(u'\n') + u'\n' + copy.ui.warnings.join(u'\n') + u'\n'
            + QString::fromUtf8(bot.readAllStandardError()) + u'\n' + dumpState(copy.engine);
    }

    QTemporaryDir tmp;
    NetCopy copy;
    QProcess bot;
    QStringList lines;
    int base = 0;
    std::optional<RandomPlayer> player;
};

} // namespace

class TestBotServer : public QObject
{
    Q_OBJECT

private slots:
    void gamesOverTcp_data();
    void gamesOverTcp();
    void botAnswersTheAnnouncement();
    void droppedLinkIsHeldAndResumed();
    void oneConnectionWhenTheBotCannotConnectBack();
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

    BotAndCopy t(false);
    const QString started = t.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    NetCopy &copy = t.copy;
    QVERIFY2(t.connect(GameNames[size_t(game)]), qPrintable(copy.ui.warnings.join(u'\n')));
    QCOMPARE(copy.engine.partnerName(), toWire(QStringLiteral("Компютър Начинаещ")));
    // A partner that offers nothing new is answered with nothing new.
    QVERIFY(copy.engine.agreedFeatures().isEmpty());

    const QRegularExpression gameLine(QStringLiteral(
        "^game (\\d+) (tabla|gulbara|tapa|chelebi) (won|lost)( mars)? score (\\d+):(\\d+)$"));
    QVERIFY2(t.play(games), qPrintable(t.describe()));
    QVERIFY(copy.ui.warnings.isEmpty());

    // Each game's line, in order; the last one's score is this copy's, seen from the other side.
    int n = 0;
    QRegularExpressionMatch last;
    for (const QString &line : std::as_const(t.lines)) {
        if (!line.startsWith(QStringLiteral("game ")))
            continue;
        const QRegularExpressionMatch m = gameLine.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        QCOMPARE(m.captured(1).toInt(), ++n);
        last = m;
    }
    // Each copy scores a game at the end of its own end-of-game period, so this copy may score
    // the last game a little after the bot printed it.
    waitFor(
        [&] {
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

#ifdef Q_OS_WIN
    // Windows has no signal from one program to another: its stop comes from the console
    // (Ctrl+C, Ctrl+Break, closing it), which a test without a console cannot give. It is
    // ended outright.
    t.bot.kill();
    QVERIFY(t.bot.waitForFinished(10000));
#else
    // SIGTERM ends it cleanly.
    ::kill(pid_t(t.bot.processId()), SIGTERM);
    QVERIFY(t.bot.waitForFinished(10000));
    QCOMPARE(t.bot.exitStatus(), QProcess::NormalExit);
    QCOMPARE(t.bot.exitCode(), 0);
    t.readLines();
    QVERIFY2(
        t.lines.last().startsWith(QStringLiteral("stopped after")), qPrintable(t.lines.last()));
    const QString errors = QString::fromUtf8(t.bot.readAllStandardError());
    QVERIFY2(!errors.contains(QStringLiteral("QGuiApplication")), qPrintable(errors));
#endif
    // The partner's connection went away with the bot: this copy's session ends.
    QVERIFY(waitFor([&] { return !copy.engine.sessionActive(); }, 10000));
}

// The bot used to leave the initiator's announcement ("e") unanswered, so nothing was agreed
// with it: no resume, no pulse, no one connection, no fair dice. It offers what a copy with
// windows offers.
void TestBotServer::botAnswersTheAnnouncement()
{
    BotAndCopy t(true);
    const QString started = t.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QVERIFY2(t.connect(), qPrintable(t.describe()));
    QVERIFY2(waitFor([&] { return t.copy.engine.agreedFeatures() == protocol::FeatureSet::all(); }),
        t.copy.engine.agreedFeatures().toWire().constData());
    QVERIFY(t.copy.engine.heartbeatAgreed());
    QVERIFY(t.copy.engine.canHoldSession());
    // A game is played to its end with the agreed dice and digests.
    QVERIFY2(t.play(1), qPrintable(t.describe()));
    QVERIFY(t.copy.ui.warnings.isEmpty());
}

// The copy's connection to the bot drops in the middle of a game: both hold the session,
// connect again by themselves and play on in step, without a warning on this side.
void TestBotServer::droppedLinkIsHeldAndResumed()
{
    BotAndCopy t(true);
    const QString started = t.start({ QStringLiteral("TABLA_RESUME_HOLD_MS=20000") });
    QVERIFY2(started.isEmpty(), qPrintable(started));
    NetCopy &copy = t.copy;
    QVERIFY2(t.connect(), qPrintable(t.describe()));
    QVERIFY(waitFor([&] { return copy.engine.canHoldSession(); }));
    // Into the game: a few plays of both sides.
    QVERIFY2(t.play(1, [&] { return t.player->moves() >= 3; }), qPrintable(t.describe()));

    QTcpSocket *const out = copy.link.gameSocket();
    QVERIFY(copy.link.gameSocketOpen());
    out->abort();
    QVERIFY2(waitFor([&] { return copy.link.holding(); }, 5000), qPrintable(t.describe()));
    QVERIFY(copy.engine.sessionActive());
    QVERIFY2(waitFor([&] { return !copy.link.holding() && !copy.engine.sessionHeld(); }, 20000),
        qPrintable(t.describe()));
    QVERIFY(copy.engine.sessionActive());
    QVERIFY(copy.link.gameSocketOpen());
    QCOMPARE(copy.link.incomingConnections(), 1);

    // The game goes on to its end in step (each side checks the other's digests).
    const int before = t.gameLines();
    QVERIFY2(t.play(before + 1), qPrintable(t.describe()));
    QVERIFY2(copy.ui.warnings.isEmpty(), qPrintable(copy.ui.warnings.join(u'\n')));
}

// The bot cannot reach this copy's port (nothing listens there any more): it answers on this
// copy's own connection, and the session runs over that one connection.
void TestBotServer::oneConnectionWhenTheBotCannotConnectBack()
{
    BotAndCopy t(true);
    const QString started = t.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    NetCopy &copy = t.copy;
    copy.link.serverSocket()->close();
    QVERIFY2(t.connect(), qPrintable(t.describe()));
    QVERIFY(copy.link.oneConnection());
    QCOMPARE(copy.link.incomingConnections(), 0);
    QCOMPARE(shownLink(copy.link.view()).reachNote, LinkTexts::CallerUnreachableText);
    QVERIFY2(t.play(1), qPrintable(t.describe()));
    QVERIFY(copy.link.oneConnection());
    QVERIFY(copy.ui.warnings.isEmpty());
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
