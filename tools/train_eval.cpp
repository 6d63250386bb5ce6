// Fits the evaluation's weights of one game to the outcomes of games, and tries weights out.
//
//   tabla_train_eval fit GAME GAMES SEED
//       Plays GAMES games of GAME between two greedy players who play a random legal play one
//       time in ten (so that the positions vary), all from SEED. After every play that ends a
//       turn (the partner throws next) it keeps the difference of the two sides' features and
//       whether the side that played went on to win. A logistic regression of the wins on those
//       differences (Newton's method, a little ridge, no constant: the features are symmetric)
//       gives the weights; scaled by 60 they are in the evaluation's units, since it bends its
//       sum as 120 * tanh(sum / 120) = 120 * (2 * sigmoid(sum / 60) - 1). Prints the weights as
//       the evaluation's source spells them, and the fit's log loss on the games it left out.
//       The same GAME, GAMES and SEED give the same weights: nothing in it reads a clock.
//
//   tabla_train_eval split GAME LEVEL GAMES SEED
//       The level against the greedy player, where the level plays only the tasks of one kind
//       (all, throws of two dice, doubles, a double's thrown stage, its later stages) and
//       the greedy player's choice is taken for the rest: where the level's edge comes from.
//
//   tabla_train_eval trial GAME LEVEL OPPONENT GAMES SEED W1 .. W12
//       Plays GAMES games of the level (1..3) with the given weights against OPPONENT (greedy,
//       random, or a level 1..3 with the game's own weights) and prints the level's share of
//       wins with its 95% interval.
//
// The players of `fit` do not use the evaluation, so the weights it prints do not depend on the
// weights the program ships with.
#include "ai/evaluation.h"
#include "ai/player.h"
#include "model/rules.h"
#include "training/baselines.h"
#include "training/selfplay.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace tabla;
using namespace tabla::ai;
using namespace tabla::training;

namespace {

const char *const FeatureNames[FeatureCount]
    = { "Pips", "BorneOff", "BlotRisk", "Pinned", "PinnedAway", "PinnedStart", "Blocked", "Stacked",
          "BarEntry", "MarsDanger", "Stragglers", "Unplayable" };

struct Sample
{
    std::array<double, FeatureCount> x {};
    int side = 0; // the player who made the play
};

// Does this play end the mover's turn with the partner to throw next?
bool endsTurn(model::GameMode mode, const Task &task, const model::Play &play)
{
    if (play.end == model::PlayEnd::GameWon)
        return false;
    if (task.die1 != task.die2)
        return true;
    const model::StageOutcome outcome = model::afterStage(mode, task.role, task.firstTurn,
        model::DoubleStage { task.die1, task.moves, task.thrown }, play);
    return outcome.step == model::TurnStep::PassTurn;
}

// Solves a * x = b for a symmetric positive definite a (Cholesky).
std::vector<double> solve(std::vector<double> a, std::vector<double> b, int n)
{
    for (int j = 0; j < n; ++j) {
        double d = a[size_t(j * n + j)];
        for (int k = 0; k < j; ++k)
            d -= a[size_t(j * n + k)] * a[size_t(j * n + k)];
        d = std::sqrt(d);
        a[size_t(j * n + j)] = d;
        for (int i = j + 1; i < n; ++i) {
            double s = a[size_t(i * n + j)];
            for (int k = 0; k < j; ++k)
                s -= a[size_t(i * n + k)] * a[size_t(j * n + k)];
            a[size_t(i * n + j)] = s / d;
        }
    }
    for (int i = 0; i < n; ++i) {
        double s = b[size_t(i)];
        for (int k = 0; k < i; ++k)
            s -= a[size_t(i * n + k)] * b[size_t(k)];
        b[size_t(i)] = s / a[size_t(i * n + i)];
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[size_t(i)];
        for (int k = i + 1; k < n; ++k)
            s -= a[size_t(k * n + i)] * b[size_t(k)];
        b[size_t(i)] = s / a[size_t(i * n + i)];
    }
    return b;
}

double sigmoid(double z)
{
    return 1.0 / (1.0 + std::exp(-z));
}

int fit(model::GameMode mode, int games, quint64 seed, QTextStream &out)
{
    // The data: each kept position with the sign of its outcome for the side that played.
    std::vector<Sample> samples;
    std::vector<int> labels; // 1: the side that played won
    std::vector<int> gameOf;
    std::vector<Sample> pending;
    std::mt19937_64 rng(seed);
    GreedyPlayer greedy;
    RandomPlayer random(seed + 1);
    auto chooserFor = [&](int side) -> Chooser {
        return [&, side](const Task &task) {
            const model::Play play = rng() % 10 == 0 ? random.choose(task) : greedy.choose(task);
            if (endsTurn(mode, task, play)) {
                const FeatureValues values = features(play.position);
                Sample sample;
                sample.side = side;
                for (int f = 0; f < FeatureCount; ++f)
                    sample.x[size_t(f)]
                        = double(values.side[0][size_t(f)] - values.side[1][size_t(f)]);
                pending.push_back(sample);
            }
            return play;
        };
    };
    Simulator simulator(mode, chooserFor(0), chooserFor(1), seed + 2);
    for (int g = 0; g < games; ++g) {
        pending.clear();
        const GameResult result = simulator.playGame();
        if (result.winner < 0)
            continue;
        for (const Sample &sample : pending) {
            samples.push_back(sample);
            labels.push_back(sample.side == result.winner ? 1 : 0);
            gameOf.push_back(g);
        }
    }

    // The features that ever differ in this game; the rest keep the weight 0.
    std::vector<int> used;
    std::array<double, FeatureCount> scale {};
    for (int f = 0; f < FeatureCount; ++f) {
        double sum = 0.0;
        for (const Sample &s : samples)
            sum += s.x[size_t(f)] * s.x[size_t(f)];
        scale[size_t(f)] = samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
        if (scale[size_t(f)] > 1e-9)
            used.push_back(f);
    }
    const int n = int(used.size());
    // One game in five is left out of the fit to measure it.
    auto heldOut = [&](size_t i) { return gameOf[i] % 5 == 4; };
    std::vector<double> w(size_t(n), 0.0);
    constexpr double Ridge = 1.0;
    for (int iteration = 0; iteration < 25; ++iteration) {
        std::vector<double> gradient(size_t(n), 0.0);
        std::vector<double> hessian(size_t(n * n), 0.0);
        for (int j = 0; j < n; ++j) {
            gradient[size_t(j)] = Ridge * w[size_t(j)];
            hessian[size_t(j * n + j)] = Ridge;
        }
        std::vector<double> z(static_cast<size_t>(n), 0.0);
        for (size_t i = 0; i < samples.size(); ++i) {
            if (heldOut(i))
                continue;
            double dot = 0.0;
            for (int j = 0; j < n; ++j) {
                z[size_t(j)]
                    = samples[i].x[size_t(used[size_t(j)])] / scale[size_t(used[size_t(j)])];
                dot += w[size_t(j)] * z[size_t(j)];
            }
            const double p = sigmoid(dot);
            const double r = p - labels[i];
            const double h = p * (1.0 - p);
            for (int j = 0; j < n; ++j) {
                gradient[size_t(j)] += r * z[size_t(j)];
                for (int k = 0; k <= j; ++k)
                    hessian[size_t(j * n + k)] += h * z[size_t(j)] * z[size_t(k)];
            }
        }
        for (int j = 0; j < n; ++j) {
            for (int k = j + 1; k < n; ++k)
                hessian[size_t(j * n + k)] = hessian[size_t(k * n + j)];
        }
        const std::vector<double> step = solve(hessian, gradient, n);
        double size = 0.0;
        for (int j = 0; j < n; ++j) {
            w[size_t(j)] -= step[size_t(j)];
            size += std::abs(step[size_t(j)]);
        }
        if (size < 1e-9)
            break;
    }

    // The fit's log loss and accuracy on the games left out, against a coin's.
    double loss = 0.0;
    int right = 0;
    int count = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (!heldOut(i))
            continue;
        double dot = 0.0;
        for (int j = 0; j < n; ++j)
            dot += w[size_t(j)] * samples[i].x[size_t(used[size_t(j)])]
                / scale[size_t(used[size_t(j)])];
        const double p = std::clamp(sigmoid(dot), 1e-9, 1.0 - 1e-9);
        loss -= labels[i] ? std::log(p) : std::log(1.0 - p);
        right += (p > 0.5) == (labels[i] == 1);
        ++count;
    }
    out << "game " << model::modeName(mode) << ", " << games << " games, seed " << seed << ", "
        << samples.size() << " positions\n";
    out << "held-out log loss " << QString::number(count ? loss / count : 0.0, 'f', 4)
        << " (a coin: 0.6931), right "
        << QString::number(count ? 100.0 * right / count : 0.0, 'f', 1) << "%\n";
    Weights weights {};
    for (int j = 0; j < n; ++j) {
        const int f = used[size_t(j)];
        weights[size_t(f)] = float(60.0 * w[size_t(j)] / scale[size_t(f)]);
    }
    // Scaled so that a pip is worth one unit, as in the other games' weights: the ranking of
    // plays is the same, and the evaluation's bend then follows the fitted odds through the
    // factor printed.
    out << "pip weight " << QString::number(weights[0], 'f', 4) << " (fitted, evaluation units)\n";
    out << "constexpr Weights Weights = {\n";
    for (int f = 0; f < FeatureCount; ++f)
        out << "    " << QString::number(weights[size_t(f)], 'f', 3) << "f, // " << FeatureNames[f]
            << "\n";
    out << "};\n";
    return 0;
}

Chooser opponentFor(const QString &name, quint64 seed)
{
    if (name == QLatin1String("greedy")) {
        auto player = std::make_shared<GreedyPlayer>();
        return [player](const Task &task) { return player->choose(task); };
    }
    if (name == QLatin1String("random")) {
        auto player = std::make_shared<RandomPlayer>(seed);
        return [player](const Task &task) { return player->choose(task); };
    }
    Level level = Level::Beginner;
    if (!levelFromNumber(name.toInt(), level))
        return {};
    auto player = std::make_shared<Player>(level, seed);
    return [player](const Task &task) { return player->choose(task); };
}

int trial(const QStringList &args, QTextStream &out)
{
    const auto mode = model::modeFromName(args.at(0));
    Level level = Level::Beginner;
    if (!mode || !levelFromNumber(args.at(1).toInt(), level))
        return 2;
    const int games = args.at(3).toInt();
    const quint64 seed = args.at(4).toULongLong();
    Weights weights {};
    for (int f = 0; f < FeatureCount; ++f)
        weights[size_t(f)] = args.at(5 + f).toFloat();
    auto player = std::make_shared<Player>(level, seed * 4 + 1);
    player->setWeights(weights);
    const Chooser opponent = opponentFor(args.at(2), seed * 4 + 2);
    if (!opponent)
        return 2;
    const SeriesResult r = playSeries(
        *mode, [player](const Task &task) { return player->choose(task); }, opponent, games,
        seed * 4 + 3);
    const Interval share = confidence95(r.wins[0] + 0.5 * r.undecided, r.games);
    out << "wins " << QString::number(100.0 * share.share, 'f', 1) << "% ("
        << QString::number(100.0 * share.low, 'f', 1) << " .. "
        << QString::number(100.0 * share.high, 'f', 1) << "), mars " << r.mars[0] << ":"
        << r.mars[1] << "\n";
    return 0;
}

// Where a level's edge over the greedy player comes from: the level plays only the tasks of
// one kind (the others the greedy player's way) against the greedy player.
int split(const QStringList &args, QTextStream &out)
{
    const auto mode = model::modeFromName(args.at(0));
    Level level = Level::Beginner;
    if (!mode || !levelFromNumber(args.at(1).toInt(), level))
        return 2;
    const int games = args.at(2).toInt();
    const quint64 seed = args.at(3).toULongLong();
    struct Kind
    {
        const char *name;
        std::function<bool(const Task &)> test;
    };
    const Kind kinds[] = {
        { "all", [](const Task &) { return true; } },
        { "two dice", [](const Task &t) { return t.die1 != t.die2; } },
        { "doubles", [](const Task &t) { return t.die1 == t.die2; } },
        { "doubles, thrown stage", [](const Task &t) { return t.die1 == t.die2 && t.thrown; } },
        { "doubles, later stages", [](const Task &t) { return t.die1 == t.die2 && !t.thrown; } },
    };
    for (const Kind &kind : kinds) {
        auto player = std::make_shared<Player>(level, seed * 4 + 1);
        auto mine = std::make_shared<GreedyPlayer>();
        auto theirs = std::make_shared<GreedyPlayer>();
        const SeriesResult r = playSeries(
            *mode,
            [=, test = kind.test](const Task &task) {
                return test(task) ? player->choose(task) : mine->choose(task);
            },
            [theirs](const Task &task) { return theirs->choose(task); }, games, seed * 4 + 3);
        const Interval share = confidence95(r.wins[0] + 0.5 * r.undecided, r.games);
        out << kind.name << ": wins " << QString::number(100.0 * share.share, 'f', 1) << "% ("
            << QString::number(100.0 * share.low, 'f', 1) << " .. "
            << QString::number(100.0 * share.high, 'f', 1) << ")\n";
        out.flush();
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    if (args.size() == 4 && args.at(0) == QLatin1String("fit")) {
        const auto mode = model::modeFromName(args.at(1));
        if (mode)
            return fit(*mode, args.at(2).toInt(), args.at(3).toULongLong(), out);
    }
    if (args.size() == 5 && args.at(0) == QLatin1String("split"))
        return split(args.mid(1), out);
    if (args.size() == 6 + FeatureCount && args.at(0) == QLatin1String("trial"))
        return trial(args.mid(1), out);
    out << "usage: tabla_train_eval fit GAME GAMES SEED\n"
           "       tabla_train_eval trial GAME LEVEL OPPONENT GAMES SEED W1 .. W"
        << FeatureCount << "\n";
    return 2;
}
