// Learns a game's network (ai/network.h) by self-play, TD(lambda), and writes its weights as
// the data file the program is built with (src/ai/data/<game>-<hash>.weights, the layout at
// ai::weightsFile()).
//
//   tabla_train_net GAME GAMES SEED [options]
//     --hidden H     hidden units (default 40)
//     --features     the evaluation's hand-made features are inputs too
//     --lambda L     lambda of the returns (default 0.7)
//     --rate R       learning rate at the start (default 0.05), falling linearly to
//     --final F      the rate at the end (default 0.01)
//     --explore E    the share of plays chosen at random (default 0)
//     --threads T    play the games on T threads, in rounds (default 0: one thread, game after
//                    game, as the first shipped networks were made)
//     --batch B      games a round with --threads (default 32); the weights depend on it, not
//                    on T
//     --out FILE     the weights file to write (default: none, only the progress)
//     --check K      every K games, 400 games of the network's 1-ply choice against the greedy
//                    player are printed (default 0: never); they do not change the training
//
// How it learns: training/training.h. The same arguments give the same weights on the same build.
#include "ai/network.h"
#include "training/baselines.h"
#include "training/selfplay.h"
#include "training/training.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <cmath>
#include <memory>
#include <optional>

using namespace tabla;
using namespace tabla::ai;
using namespace tabla::training;

namespace {

struct Options
{
    TrainingOptions training;
    QString out;
    int check = 0;
};

// The network's 1-ply choice against the greedy player: its share of wins.
double checkAgainstGreedy(const Network &net, model::GameMode mode, int games, quint64 seed)
{
    auto generator = std::make_shared<model::PlayGenerator>();
    auto greedy = std::make_shared<GreedyPlayer>();
    const SeriesResult result = playSeries(
        mode, [&net, generator](const Task &task) { return networkChoice(net, *generator, task); },
        [greedy](const Task &task) { return greedy->choose(task); }, games, seed);
    return (result.wins[0] + 0.5 * result.undecided) / double(result.games);
}

bool writeWeights(const Network &net, model::GameMode mode, const QString &path)
{
    QFile file(path);
    const QByteArray bytes = weightsFile(net, mode);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size() && file.flush();
}

std::optional<Options> parse(const QStringList &args, QString &error)
{
    Options options;
    TrainingOptions &o = options.training;
    if (args.size() < 3) {
        error = QStringLiteral("three arguments expected");
        return std::nullopt;
    }
    const std::optional<model::GameMode> mode = model::modeFromName(args.at(0));
    bool ok1 = false;
    bool ok2 = false;
    o.games = args.at(1).toInt(&ok1);
    o.seed = args.at(2).toULongLong(&ok2);
    if (!mode || !ok1 || !ok2 || o.games < 0) {
        error = QStringLiteral("bad GAME, GAMES or SEED");
        return std::nullopt;
    }
    o.mode = *mode;
    for (qsizetype i = 3; i < args.size(); i += 2) {
        const QString name = args.at(i);
        if (name == QLatin1String("--features")) {
            o.withFeatures = true;
            --i;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = name + QStringLiteral(" needs a value");
            return std::nullopt;
        }
        const QString value = args.at(i + 1);
        bool ok = true;
        if (name == QLatin1String("--hidden"))
            o.hidden = value.toInt(&ok);
        else if (name == QLatin1String("--lambda"))
            o.lambda = value.toFloat(&ok);
        else if (name == QLatin1String("--rate"))
            o.rate = value.toFloat(&ok);
        else if (name == QLatin1String("--final"))
            o.finalRate = value.toFloat(&ok);
        else if (name == QLatin1String("--explore"))
            o.explore = value.toFloat(&ok);
        else if (name == QLatin1String("--threads"))
            o.threads = value.toInt(&ok);
        else if (name == QLatin1String("--batch"))
            o.batch = value.toInt(&ok);
        else if (name == QLatin1String("--check"))
            options.check = value.toInt(&ok);
        else if (name == QLatin1String("--out"))
            options.out = value;
        else
            ok = false;
        if (!ok || o.hidden < 1 || o.hidden > 256 || o.threads < 0 || o.threads > 256
            || o.batch < 1) {
            error = QStringLiteral("bad option ") + name + QLatin1Char(' ') + value;
            return std::nullopt;
        }
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QString error;
    const QStringList args = app.arguments().mid(1);
    const std::optional<Options> parsed = parse(args, error);
    if (!parsed) {
        out << "tabla_train_net: " << error << "\n"
            << "usage: tabla_train_net GAME GAMES SEED [--hidden H] [--features] [--lambda L] "
               "[--rate R]"
               " [--final F] [--explore E] [--threads T] [--batch B] [--out FILE] [--check K]\n";
        return 2;
    }
    const Options &o = *parsed;
    const TrainingProgress progress = [&](int games, const Network &net, double meanError) {
        const double share = checkAgainstGreedy(net, o.training.mode, 400, 7);
        out << "games " << games << "  mean error " << meanError << "  against greedy "
            << QString::number(100.0 * share, 'f', 1) << "%\n";
        out.flush();
    };
    const Network net = trainNetwork(o.training, o.check, progress);

    if (!o.out.isEmpty()) {
        if (!writeWeights(net, o.training.mode, o.out)) {
            out << "tabla_train_net: cannot write " << o.out << "\n";
            return 1;
        }
    }
    return 0;
}
