// The computer partner on the network: a copy without windows that listens like any copy
// and plays the computer's side with whoever connects, over the ordinary records, one
// session after another.
//
//   tabla --bot LEVEL [port]      LEVEL 1 "Начинаещ", 2 "Напреднал", 3 "Майстор"
//
// It listens on the port (40000 unless another from 20000 to 60000 is given). When another
// copy already runs on this computer it does what a second copy does to play the first
// one: it presses "Двама на един комп" and listens on port + 5000, connecting back to
// port - 5000. Standard output gets one line when it listens and one line per game:
//
//   listening <port>
//   game <n> <tabla|gulbara|tapa|chelebi> <won|lost> [mars] score <mine>:<partner's>
//
// where won/lost and the score are the computer's (the points of the running week).
// Its sessions are those of a copy with windows: it offers the same extensions (a dropped link
// held and resumed, the pulse, one connection when it cannot connect back, fair dice).
// With TABLA_BOT_FAST in the environment (tests) it plays without pauses.
#include "botserver.h"

#include "bot/computercopy.h"
#include "botconsole.h"
#include "link/connection.h"
#include "link/sessionsetup.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>
#include <cstring>

namespace tabla {

namespace {

void printLine(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

bool runBotIfAsked(int argc, char *argv[], int *exitCode)
{
    if (argc < 2 || std::strcmp(argv[1], "--bot") != 0)
        return false;

    attachBotConsole();
    ai::Level level = ai::Level::Beginner;
    if (argc < 3 || !ai::levelFromNumber(std::atoi(argv[2]), level)) {
        std::fputs("usage: tabla --bot 1|2|3 [port]\n", stderr);
        *exitCode = 2;
        return true;
    }

    QCoreApplication app(argc, argv);
    // The program's own arguments as a copy reads them: the port comes first.
    QStringList arguments { QCoreApplication::applicationFilePath() };
    if (argc > 3)
        arguments << QString::fromLocal8Bit(argv[3]);
    const int port = Connection::portFromArguments(arguments);

    bot::ComputerCopy computer(level, QRandomGenerator::global()->generate64());
    Connection link(computer.engine());
    // The session a copy with windows has: the same extensions, the same hold.
    setUpNetworkSession(computer.engine(), link);
    computer.setLink(&link);
    if (qEnvironmentVariableIsSet("TABLA_BOT_FAST")) {
        computer.setPause(0);
    }

    // Another copy on this computer: this one plays it as the second copy does.
    // The lock is only looked at: a copy started later is not made a second copy by this one.
    const bool second = Connection(computer.engine()).takeInstanceLock();
    link.start(port, second);
    link.startListening();
    if (second)
        link.setTwoOnComp(true);
    if (!link.isListening()) {
        std::fprintf(stderr, "tabla --bot: cannot listen on port %d\n",
            second ? port + Connection::TwoOnCompShift : port);
        *exitCode = 1;
        return true;
    }
    printLine(QStringLiteral("listening %1").arg(link.serverPort()));

    int games = 0;
    QObject::connect(&computer, &bot::ComputerCopy::gameEnded, &app,
        [&games](model::GameMode mode, bool won, bool mars, const model::Score &score) {
            ++games;
            printLine(QStringLiteral("game %1 %2 %3%4 score %5:%6")
                          .arg(games)
                          .arg(model::modeName(mode),
                              won ? QStringLiteral("won") : QStringLiteral("lost"),
                              mars ? QStringLiteral(" mars") : QString())
                          .arg(score.myWeekPoints)
                          .arg(score.partnerWeekPoints));
        });

    quitOnStopRequest(app);

    *exitCode = app.exec();
    computer.setLink(nullptr);
    printLine(QStringLiteral("stopped after %1 games").arg(games));
    return true;
}

} // namespace tabla
