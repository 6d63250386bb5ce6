// Ordinary tabla against GNU Backgammon, which plays and judges from outside:
//   tabla_strength PLAYER N [--seed S] [--gnubg PROGRAM] [--judge SCRIPT] [--judges J]
//                  [--net FILE]
// PLAYER: 1..3 (the levels), random or greedy; N: the games (1..100000); J: the gnubg
// processes that share the evaluations (default 4); FILE: a level judges by the network of this
// weights file (tools/train_net.cpp) in place of the one the program ships.
//
// The rules are tabla's: both sides' plays come from the game model (model::PlayGenerator), which
// allows plays that backgammon forbids, so GNU Backgammon is not asked for a move. It is asked only
// to evaluate positions: a subprocess (`gnubg -t -q -p SCRIPT`, tools/strength/gnubg_judge.py)
// gives the cubeless equity of the side on roll by its 0-ply evaluator, a mars (gammon) worth 2
// points and a backgammon no more. GNU Backgammon's side plays the legal play whose position it
// values best; our player's side plays as the program does. Each side throws its own dice from
// its own seeded source.
//
// For every turn of our player with more than one legal play (the model lists plays distinct by
// the position they leave), its error is the equity of the best of them minus the equity of its
// own, both as GNU Backgammon values the position after the play. The report: points per game
// with a 95% interval, the share of games won, and the mean error per such turn in millipoints.
//
// GNU Backgammon is only an opponent and a judge here: nothing it says is kept or learned from.
#include "ai/network.h"
#include "training/baselines.h"
#include "training/selfplay.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

using namespace tabla;
using namespace tabla::training;
using model::Play;
using model::Position;

namespace {

// The judge: GNU Backgammon subprocesses, boards going in a line at a time and equities coming
// back. Each evaluation takes gnubg about 10 ms, nearly all of it waiting for its own worker
// thread, so the boards of one request are shared out among several processes at once.
class Judge
{
public:
    Judge() = default;
    Judge(const Judge &) = delete;
    Judge &operator=(const Judge &) = delete;
    ~Judge() { stop(); }

    bool start(const QString &program, const QString &script, int processes, QString &error)
    {
        for (int i = 0; i < processes; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setProgram(program);
            process->setArguments(
                { QStringLiteral("-t"), QStringLiteral("-q"), QStringLiteral("-p"), script });
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start();
            if (!process->waitForStarted(30000)) {
                error = QStringLiteral("cannot start %1: %2").arg(program, process->errorString());
                return false;
            }
            m_processes.push_back(std::move(process));
        }
        for (const auto &process : m_processes) {
            const std::optional<QByteArray> ready = answer(*process);
            if (!ready || *ready != "ready") {
                error = QStringLiteral("%1 did not answer as the judge").arg(program);
                return false;
            }
        }
        return true;
    }

    void stop()
    {
        for (const auto &process : m_processes) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->write("Q\n");
            process->closeWriteChannel();
        }
        for (const auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning && !process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        m_processes.clear();
    }

    // The equity of the side on roll after each of `plays`, each a play of Side::Mine in
    // `plays`' view (the partner rolls next). A play that wins the game is worth -1 or -2 for
    // the side on roll without asking.
    std::vector<double> equities(const std::vector<Play> &plays)
    {
        std::vector<double> result(plays.size(), 0.0);
        std::vector<size_t> asked;
        for (size_t i = 0; i < plays.size(); ++i) {
            const Position &pos = plays[i].position;
            if (pos.hasWon(model::Side::Mine))
                result[i] = pos.count(model::PartnerTray, model::Side::Partner) == 0 ? -2.0 : -1.0;
            else
                asked.push_back(i);
        }
        // Consecutive shares of the boards, one a process.
        const size_t shares = std::min(asked.size(), m_processes.size());
        std::vector<size_t> begin(shares + 1, 0);
        for (size_t k = 0; k <= shares; ++k)
            begin[k] = asked.size() * k / std::max<size_t>(shares, 1);
        for (size_t k = 0; k < shares; ++k) {
            QByteArray request = "E ";
            for (size_t j = begin[k]; j < begin[k + 1]; ++j) {
                if (j > begin[k])
                    request += ';';
                appendBoard(plays[asked[j]].position, request);
            }
            request += '\n';
            // Written out now: QProcess otherwise sends it only when this process is waited for.
            m_processes[k]->write(request);
            m_processes[k]->waitForBytesWritten(30000);
        }
        for (size_t k = 0; k < shares; ++k) {
            const std::optional<QByteArray> line = answer(*m_processes[k]);
            const QList<QByteArray> fields = line ? line->split(' ') : QList<QByteArray> {};
            if (fields.size() != qsizetype(begin[k + 1] - begin[k]))
                qFatal(
                    "tabla_strength: the judge answered %s", line ? line->constData() : "nothing");
            for (size_t j = begin[k]; j < begin[k + 1]; ++j) {
                bool ok = false;
                result[asked[j]] = fields[qsizetype(j - begin[k])].toDouble(&ok);
                if (!ok)
                    qFatal("tabla_strength: the judge answered %s", line->constData());
            }
        }
        return result;
    }

private:
    // The side that has just played (Side::Mine of `pos`), then the side on roll, each in its
    // own point numbers 1..24 and its bar.
    static void appendBoard(const Position &pos, QByteArray &out)
    {
        const Position theirs = pos.mirrored();
        bool first = true;
        for (const Position *side : { &pos, &theirs }) {
            for (int row = 1; row <= model::PointCount; ++row) {
                if (!first)
                    out += ',';
                first = false;
                out += QByteArray::number(side->mineCount(row));
            }
            out += ',';
            out += QByteArray::number(side->mineCount(model::MyBar));
        }
    }

    // The next line that starts with "= ", without it; what gnubg prints besides is skipped.
    static std::optional<QByteArray> answer(QProcess &process)
    {
        for (;;) {
            while (!process.canReadLine()) {
                if (!process.waitForReadyRead(60000))
                    return std::nullopt;
            }
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("= "))
                return line.mid(2);
        }
    }

    std::vector<std::unique_ptr<QProcess>> m_processes;
};

struct Errors
{
    qint64 turns = 0; // our player's turns with more than one legal play
    double sum = 0.0; // equity lost on them
};

std::optional<Chooser> ourPlayer(
    const QString &text, quint64 seed, std::shared_ptr<const ai::Network> net, QString &name)
{
    if (text == QLatin1String("random")) {
        auto player = std::make_shared<RandomPlayer>(seed);
        name = text;
        return [player](const Task &task) { return player->choose(task); };
    }
    if (text == QLatin1String("greedy")) {
        auto player = std::make_shared<GreedyPlayer>();
        name = text;
        return [player](const Task &task) { return player->choose(task); };
    }
    bool ok = false;
    ai::Level level;
    if (!ai::levelFromNumber(text.toInt(&ok), level) || !ok)
        return std::nullopt;
    auto player = std::make_shared<ai::Player>(level, seed);
    name = QStringLiteral("%1 (%2)").arg(text, ai::levelName(level));
    if (net) {
        player->setNetwork(net.get());
        name += QStringLiteral(" with a network");
    }
    return [player, net](const Task &task) { return player->choose(task); };
}

const std::vector<Play> &legalPlays(model::PlayGenerator &generator, const Task &task)
{
    return task.die1 == task.die2 ? generator.doublePlays(task.position, task.die1, task.moves)
                                  : generator.plays(task.position, task.die1, task.die2);
}

void usage(QTextStream &out, const QString &problem)
{
    out << "tabla_strength: " << problem << "\n"
        << "usage: tabla_strength PLAYER N [--seed S] [--gnubg PROGRAM] [--judge SCRIPT]"
           " [--judges J]\n"
        << "  PLAYER  1 (Beginner), 2 (Advanced), 3 (Master), random, greedy\n"
        << "  N       games to play, 1..100000\n";
}

QString defaultGnubg()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("gnubg"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            QStringLiteral("gnubg"), { QStringLiteral("/usr/games") });
    return found.isEmpty() ? QStringLiteral("gnubg") : found;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    quint64 seed = 1;
    int judges = 4;
    QString netFile;
    QString gnubg = defaultGnubg();
    QString script = QCoreApplication::applicationDirPath()
        + QStringLiteral("/../../tools/strength/gnubg_judge.py");
    for (qsizetype i = 0; i < args.size();) {
        const QString name = args.at(i);
        if (!name.startsWith(QLatin1String("--"))) {
            ++i;
            continue;
        }
        if (i + 1 >= args.size()) {
            usage(out, name + QStringLiteral(" needs a value"));
            return 2;
        }
        const QString value = args.at(i + 1);
        bool ok = true;
        if (name == QLatin1String("--seed"))
            seed = value.toULongLong(&ok);
        else if (name == QLatin1String("--gnubg"))
            gnubg = value;
        else if (name == QLatin1String("--judge"))
            script = value;
        else if (name == QLatin1String("--net"))
            netFile = value;
        else if (name == QLatin1String("--judges")) {
            judges = value.toInt(&ok);
            ok = ok && judges >= 1 && judges <= 32;
        } else
            ok = false;
        if (!ok) {
            usage(out, QStringLiteral("bad option %1 %2").arg(name, value));
            return 2;
        }
        args.remove(i, 2);
    }
    if (args.size() != 2) {
        usage(out, QStringLiteral("two arguments expected"));
        return 2;
    }
    std::shared_ptr<const ai::Network> net;
    if (!netFile.isEmpty()) {
        QString error;
        auto loaded = std::make_shared<ai::Network>(
            ai::loadNetwork(netFile, model::GameMode::Tabla, &error));
        if (loaded->isEmpty()) {
            usage(out, QStringLiteral("%1: %2").arg(netFile, error));
            return 2;
        }
        net = std::move(loaded);
    }
    QString playerName;
    const std::optional<Chooser> ours = ourPlayer(args.at(0), seed * 4 + 1, net, playerName);
    if (!ours) {
        usage(out, QStringLiteral("unknown player \"%1\"").arg(args.at(0)));
        return 2;
    }
    bool ok = false;
    const int games = args.at(1).toInt(&ok);
    if (!ok || games < 1 || games > 100000) {
        usage(out, QStringLiteral("bad number of games \"%1\"").arg(args.at(1)));
        return 2;
    }
    if (!QFileInfo::exists(script)) {
        usage(out, QStringLiteral("no judge script at %1 (--judge)").arg(script));
        return 2;
    }

    Judge judge;
    QString error;
    if (!judge.start(gnubg, script, judges, error)) {
        out << "tabla_strength: " << error << "\n";
        return 1;
    }

    auto errors = std::make_shared<Errors>();
    auto generator = std::make_shared<model::PlayGenerator>();
    // Our player, and its error on every turn with a choice.
    const Chooser player0 = [&judge, ours = *ours, errors, generator](const Task &task) {
        const Play play = ours(task);
        const std::vector<Play> legal = legalPlays(*generator, task);
        if (legal.size() > 1) {
            const std::vector<double> theirs = judge.equities(legal);
            double best = -3.0;
            double chosen = 3.0;
            for (size_t i = 0; i < legal.size(); ++i) {
                best = std::max(best, -theirs[i]);
                if (legal[i].position == play.position && legal[i].end == play.end)
                    chosen = -theirs[i];
            }
            ++errors->turns;
            errors->sum += best - chosen;
        }
        return play;
    };
    // GNU Backgammon's side: the legal play it values best (the first of equal ones).
    const Chooser player1 = [&judge, generator](const Task &task) {
        const std::vector<Play> legal = legalPlays(*generator, task);
        if (legal.size() == 1)
            return legal.front();
        const std::vector<double> theirs = judge.equities(legal);
        size_t best = 0;
        for (size_t i = 1; i < legal.size(); ++i) {
            if (theirs[i] < theirs[best])
                best = i;
        }
        return legal[best];
    };

    Simulator simulator(model::GameMode::Tabla, player0, player1, seed * 4 + 3);
    simulator.useOwnDice(seed * 4 + 3, seed * 4 + 0x9e3779b97f4a7c15ULL);
    int wins = 0;
    int mars = 0;
    int lostMars = 0;
    int undecided = 0;
    double pointSum = 0.0;
    double pointSquares = 0.0;
    int starter = -1;
    for (int g = 0; g < games; ++g) {
        const GameResult game = simulator.playGame(starter);
        int points = 0;
        if (game.winner < 0) {
            ++undecided;
            starter = -1;
        } else {
            points = game.mars ? 2 : 1;
            if (game.winner == 0) {
                ++wins;
                mars += game.mars;
            } else {
                points = -points;
                lostMars += game.mars;
            }
            starter = game.winner;
        }
        pointSum += points;
        pointSquares += double(points) * points;
    }
    judge.stop();

    const double n = games;
    const double mean = pointSum / n;
    const double variance = games > 1 ? (pointSquares - n * mean * mean) / (n - 1.0) : 0.0;
    const double half = 1.959963984540054 * std::sqrt(std::max(variance, 0.0) / n);
    const Interval share = confidence95(wins + 0.5 * undecided, games);
    auto fixed = [](double value, int decimals) { return QString::number(value, 'f', decimals); };
    out << "tabla against GNU Backgammon 0-ply, " << games << " games, seed " << seed << "\n";
    out << "player: " << playerName << "  wins " << wins << " (mars " << mars << "), losses "
        << games - wins - undecided << " (mars " << lostMars << "), no winner " << undecided
        << "\n";
    out << "points per game " << fixed(mean, 3) << ", 95% interval " << fixed(mean - half, 3)
        << " .. " << fixed(mean + half, 3) << "\n";
    out << "wins " << fixed(100.0 * share.share, 1) << "%, 95% interval "
        << fixed(100.0 * share.low, 1) << "% .. " << fixed(100.0 * share.high, 1) << "%\n";
    out << "error per unforced turn "
        << fixed(errors->turns ? 1000.0 * errors->sum / double(errors->turns) : 0.0, 1)
        << " millipoints over " << errors->turns << " turns\n";
    // The sums, for adding up the series of several runs (scripts/bench-strength.sh).
    out << "totals games " << games << " wins " << wins << " undecided " << undecided << " points "
        << pointSum << " squares " << pointSquares << " turns " << errors->turns << " error "
        << QString::number(errors->sum, 'f', 6) << "\n";
    out.flush();
    return 0;
}
