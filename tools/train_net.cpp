// Learns a game's network (bot/network.h) by self-play, TD(lambda), and writes its weights as
// the source the program is built with.
//
//   tabla_train_net GAME GAMES SEED [options]
//     --hidden H     hidden units (default 40)
//     --features     the evaluation's hand-made features are inputs too
//     --lambda L     lambda of the returns (default 0.7)
//     --rate R       learning rate at the start (default 0.05), falling linearly to
//     --final F      the rate at the end (default 0.01)
//     --explore E    the share of plays chosen at random (default 0)
//     --out FILE     the generated source to write (default: none, only the progress)
//     --check K      every K games, 400 games of the network's 1-ply choice against the greedy
//                    player are printed (default 0: never); they do not change the training
//
// How it learns: bot/training.h. The same arguments give the same weights on the same build.
#include "bot/baselines.h"
#include "bot/network.h"
#include "bot/selfplay.h"
#include "bot/training.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

using namespace tabla;
using namespace tabla::bot;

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

QString floatText(float value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%a", double(value));
    return QString::fromLatin1(text) + QLatin1Char('f');
}

bool writeSource(const Network &net, const QString &path, const QString &command)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    const std::vector<float> data = net.data();
    out << "// The network of Chelebi's evaluation, written by\n//   " << command
        << "\n// (tools/train_net.cpp): " << net.hidden() << " hidden units, " << data.size()
        << " weights. Do not edit; train again.\n"
        << "#include \"bot/networkdata.h\"\n\nnamespace tabla::bot {\n\nnamespace {\n\n"
        << "constexpr float Weights[] = {\n";
    for (size_t i = 0; i < data.size(); ++i) {
        out << (i % 6 == 0 ? "    " : " ") << floatText(data[i]) << ",";
        if (i % 6 == 5 || i + 1 == data.size())
            out << "\n";
    }
    out << "};\n\n} // namespace\n\nNetworkData chelebiNetworkData()\n{\n    return { "
        << net.hidden() << ", " << (net.withFeatures() ? "true" : "false")
        << ", Weights };\n}\n\n} // namespace tabla::bot\n";
    return true;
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
        else if (name == QLatin1String("--check"))
            options.check = value.toInt(&ok);
        else if (name == QLatin1String("--out"))
            options.out = value;
        else
            ok = false;
        if (!ok || o.hidden < 1 || o.hidden > 256) {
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
               " [--final F] [--explore E] [--out FILE] [--check K]\n";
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
        QStringList command { QStringLiteral("tabla_train_net") };
        command << args;
        command.removeAt(command.indexOf(QStringLiteral("--out")) + 1);
        command.removeAll(QStringLiteral("--out"));
        if (!writeSource(net, o.out, command.join(QLatin1Char(' ')))) {
            out << "tabla_train_net: cannot write " << o.out << "\n";
            return 1;
        }
    }
    return 0;
}
