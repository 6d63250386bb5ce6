/*
 * Plays whole games between two choosers and turns a series of them into a printed report. A turn
 * runs as a loop: dice are thrown, the side to move gets a task in its own view, its choice is
 * checked against the legal plays, and the new position is stored back in player 0's view. A
 * double repeats this stage by stage until the model's rules name who throws next. The series
 * reuses one simulator, so its dice continue from game to game, and the command line wraps each
 * chooser in a timer before starting it.
 */
#include "training/selfplay.h"

#include "ai/network.h"
#include "model/rules.h"
#include "training/baselines.h"

#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace tabla::training {

using ai::Level;
using ai::levelFromNumber;
using ai::levelName;
using ai::Player;

using model::DoubleRole;
using model::DoubleStage;
using model::GameMode;
using model::Play;
using model::Position;
using model::Side;
using model::TurnStep;

namespace {

// Far more throws than any game needs (a game of random plays takes a few hundred).
constexpr int TurnLimit = 20000;

} // namespace

Simulator::Simulator(GameMode mode, Chooser player0, Chooser player1, quint64 seed)
    : m_mode(mode)
    , m_players { std::move(player0), std::move(player1) }
    , m_rng(seed)
    , m_position(Position::start(mode))
{ }

// The shared source is left where it stood, and calling this again starts both sides' dice afresh
// from the new seeds.
void Simulator::useOwnDice(quint64 seed0, quint64 seed1)
{
    m_ownDice.emplace();
    (*m_ownDice)[0].seed(seed0);
    (*m_ownDice)[1].seed(seed1);
}

// The remainder 0..5 becomes a die of 1..6. Each call takes one number from its source, so adding,
// dropping or reordering calls changes every later throw of a seeded series.
int Simulator::die(int side)
{
    std::mt19937_64 &rng = m_ownDice ? (*m_ownDice)[size_t(side)] : m_rng;
    return int(rng() % 6) + 1;
}

Position Simulator::view(int side) const
{
    return side == 0 ? m_position : m_position.mirrored();
}

// The inverse of view(): player 1's position is mirrored back before it is stored, so the two must
// change together.
void Simulator::setView(int side, const Position &pos)
{
    m_position = side == 0 ? pos : pos.mirrored();
}

// The legal plays are listed again with the simulator's own generator, independently of the
// chooser. A play is matched by its final position and its end, not by its moves, so another order
// of moves that leads to the same result is accepted. Anything else stops the program through
// qFatal.
Play Simulator::decide(int side, const Task &task)
{
    const Play play = m_players[size_t(side)](task);
    ++m_decisions;
    // Only a play that the rules allow is played on.
    const std::vector<Play> &legal = task.die1 == task.die2
        ? m_generator.doublePlays(task.position, task.die1, task.moves)
        : m_generator.plays(task.position, task.die1, task.die2);
    for (const Play &candidate : legal) {
        if (candidate.position == play.position && candidate.end == play.end)
            return play;
    }
    qFatal("selfplay: player %d chose an illegal play %s in %s", side,
        qPrintable(model::movesToText(play.moves())), qPrintable(task.position.toText()));
}

// Tries all six die values for both sides, since one side being stuck, or the current dice being
// unplayable, does not end a game.
bool Simulator::nobodyCanMove() const
{
    for (int side = 0; side < 2; ++side) {
        const Position pos = view(side);
        for (int die = 1; die <= 6; ++die) {
            if (model::isPlayable(pos, die))
                return false;
        }
    }
    return true;
}

// Position, decision count and first-turn flags start anew here, but the random sources run on, so
// two calls in a row play different games.
GameResult Simulator::playGame(int starter)
{
    m_position = Position::start(m_mode);
    m_decisions = 0;
    GameResult result;
    std::array<bool, 2> firstTurn { true, true };

    int thrower = starter;
    // With starter -1 this is player 0's half of the opening throw, as max() turns -1 into side 0.
    int die1 = die(std::max(starter, 0));
    int die2 = die(std::max(starter, 0));
    // The opening counts as one throw, however many ties are thrown again.
    ++result.turns;
    if (starter < 0) {
        // The opening throw: each side throws, the higher sum plays its dice; a tie throws again.
        for (;;) {
            const int other1 = die(1);
            const int other2 = die(1);
            // Sums are compared, not single dice: 3 and 4 beat 5 and 1 by 7 to 6, so player 0
            // starts with 3 and 4. The winning pair may itself be a double.
            if (die1 + die2 != other1 + other2) {
                thrower = die1 + die2 > other1 + other2 ? 0 : 1;
                if (thrower == 1) {
                    die1 = other1;
                    die2 = other2;
                }
                break;
            }
            die1 = die(0);
            die2 = die(0);
        }
    }

    // Leaving the loop by the limit keeps the winner at -1; the throw that reaches the limit is
    // made and counted but not played.
    while (result.turns < TurnLimit) {
        int next = 1 - thrower; // who throws after this turn
        int winner = -1;
        int movesMade = 0;
        if (die1 != die2) {
            // With unequal dice the 4 and true only fill the fields that describe a double's
            // stage; decide() reads the number of moves for doubles alone.
            const Task task { view(thrower), die1, die2, 4, true, DoubleRole::Thrower,
                firstTurn[size_t(thrower)] };
            const Play play = decide(thrower, task);
            setView(thrower, play.position);
            movesMade += play.moveCount;
            if (play.end == model::PlayEnd::GameWon)
                winner = thrower;
            firstTurn[size_t(thrower)] = false;
        } else {
            // A double, stage by stage, as the model's afterStage says, maybe handed over.
            int player = thrower;
            DoubleRole role = DoubleRole::Thrower;
            DoubleStage stage { die1, 4, true };
            for (;;) {
                // The flag stays set through the stages a player plays in succession, so a later
                // stage of a first-turn double still counts as the first turn. A finisher's task
                // is not marked as a first turn.
                const bool first = role == DoubleRole::Thrower && firstTurn[size_t(player)];
                const Task task { view(player), stage.die, stage.die, stage.moves, stage.thrown,
                    role, first };
                const Play play = decide(player, task);
                setView(player, play.position);
                movesMade += play.moveCount;
                const model::StageOutcome outcome
                    = model::afterStage(m_mode, role, first, stage, play);
                if (outcome.step == TurnStep::NextStage) {
                    stage = outcome.stage;
                    continue;
                }
                firstTurn[size_t(player)] = false;
                if (outcome.step == TurnStep::GameWon) {
                    winner = player;
                } else if (outcome.step == TurnStep::HandOver) {
                    // Only the player changes here, not the thrower, so the next throw is worked
                    // out from whoever played last. If player 0 hands over to player 1, a Throw
                    // outcome gives player 1 the dice, while the remaining outcome passes them to
                    // 1 - 1 = player 0.
                    player = 1 - player;
                    role = DoubleRole::Finisher;
                    stage = outcome.stage;
                    continue;
                } else if (outcome.step == TurnStep::Throw) {
                    next = player; // the finisher throws for its own turn
                } else {
                    next = 1 - player;
                }
                break;
            }
        }
        if (winner >= 0) {
            result.winner = winner;
            // The stored position is in player 0's view, so player 0's checkers are Side::Mine
            // whoever made the last play. If player 1 wins, the loser is Mine and an empty MyTray
            // means a mars.
            const Side loser = winner == 0 ? Side::Partner : Side::Mine;
            result.mars
                = m_position.count(loser == Side::Mine ? model::MyTray : model::PartnerTray, loser)
                == 0;
            result.decisions = m_decisions;
            return result;
        }
        // The full test of both sides runs only after a turn without a move. A position where both
        // are stuck is then found on the next throw at the latest, because that throw cannot move
        // anything either.
        if (movesMade == 0 && nobodyCanMove())
            break;
        thrower = next;
        die1 = die(thrower);
        die2 = die(thrower);
        ++result.turns;
    }
    result.decisions = m_decisions;
    return result;
}

// The choosers also live through the whole series, so whatever state they keep, such as a random
// source, carries over between games.
SeriesResult playSeries(GameMode mode, Chooser player0, Chooser player1, int games, quint64 seed)
{
    Simulator simulator(mode, std::move(player0), std::move(player1), seed);
    SeriesResult series;
    int starter = -1;
    for (int g = 0; g < games; ++g) {
        const GameResult game = simulator.playGame(starter);
        ++series.games;
        series.turns += game.turns;
        series.decisions += game.decisions;
        if (game.winner < 0) {
            ++series.undecided;
            starter = -1;
            continue;
        }
        const size_t w = size_t(game.winner);
        ++series.wins[w];
        // A mars is worth two points, so 10 wins of which 3 are mars give 13 points.
        series.points[w] += game.mars ? 2 : 1;
        if (game.mars)
            ++series.mars[w];
        if (game.winner == 0)
            series.score.addWin(game.mars);
        else
            series.score.addLoss(game.mars);
        starter = game.winner;
    }
    return series;
}

// The successes may be fractional because undecided games are counted as halves. For 50 of 100 the
// centre is 0.5 and the half width about 0.096, giving roughly 0.404 to 0.596. The bounds are
// clamped to 0..1, and without trials all three values are 0.
Interval confidence95(double successes, int trials)
{
    if (trials <= 0)
        return {};
    constexpr double z = 1.959963984540054;
    const double n = trials;
    const double p = successes / n;
    const double denominator = 1.0 + z * z / n;
    const double centre = (p + z * z / (2.0 * n)) / denominator;
    const double half = z * std::sqrt(p * (1.0 - p) / n + z * z / (4.0 * n * n)) / denominator;
    return { p, std::max(0.0, centre - half), std::min(1.0, centre + half) };
}

// The command line ---------------------------------------------------------------------------

namespace {

void usage(QTextStream &out, const QString &problem)
{
    out << "tabla_selfplay: " << problem << "\n"
        << "usage: tabla_selfplay GAME PLAYER1 PLAYER2 N [--seed S] [--net1 FILE] [--net2 FILE]\n"
        << "  GAME    tabla, gulbara, tapa, chelebi, or 0..3\n"
        << "  PLAYER  1 (Beginner), 2 (Advanced), 3 (Master), random, greedy, handmade (the\n"
        << "          Master with the hand-made evaluation, as it was before the networks)\n"
        << "  N       games to play, 1..10000000\n"
        << "  --netK  player K, a level, judges by the network of this weights file\n";
}

// A text that reads as a number is judged only as one: 7 is refused, not looked up as a name. The
// cast relies on the modes being numbered 0 to 3.
std::optional<GameMode> parseGame(const QString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (ok)
        return number >= 0 && number <= 3 ? std::optional(GameMode(number)) : std::nullopt;
    return model::modeFromName(text);
}

// A player named on the command line, and the chooser that plays it.
struct NamedPlayer
{
    QString name;
    Chooser chooser;
};

// The network is used only for a numbered level; the other names ignore it, and greedy ignores the
// seed too. Unknown names give nullopt.
std::optional<NamedPlayer> parsePlayer(
    const QString &text, quint64 seed, std::shared_ptr<const ai::Network> net)
{
    if (text == QLatin1String("random")) {
        // Held by shared_ptr because a Chooser can be copied: all copies then draw from the same
        // player and its one random source.
        auto player = std::make_shared<RandomPlayer>(seed);
        return NamedPlayer { QStringLiteral("random"),
            [player](const Task &task) { return player->choose(task); } };
    }
    if (text == QLatin1String("greedy")) {
        auto player = std::make_shared<GreedyPlayer>();
        return NamedPlayer { QStringLiteral("greedy"),
            [player](const Task &task) { return player->choose(task); } };
    }
    if (text == QLatin1String("handmade")) {
        // An empty network: the Master judges by the hand-made evaluation.
        static const ai::Network noNetwork;
        auto player = std::make_shared<Player>(Level::Master, seed);
        // The player receives a bare address, so the empty network is static and outlives every
        // player made here.
        player->setNetwork(&noNetwork);
        return NamedPlayer { QStringLiteral("handmade (the Master with the hand-made evaluation)"),
            [player](const Task &task) { return player->choose(task); } };
    }
    bool ok = false;
    Level level;
    // toInt() runs first and sets ok, which is tested afterwards; text that is no number arrives
    // as 0 and is refused by ok whatever the level lookup says.
    if (!levelFromNumber(text.toInt(&ok), level) || !ok)
        return std::nullopt;
    auto player = std::make_shared<Player>(level, seed);
    QString name = QStringLiteral("%1 (%2)").arg(text, levelName(level));
    if (net) {
        player->setNetwork(net.get());
        name += QStringLiteral(" with a network");
    }
    // The lambda captures net as well, although it does not use it, to keep the weights alive as
    // long as the player that was given their address.
    return NamedPlayer { name, [player, net](const Task &task) { return player->choose(task); } };
}

// A decision timed, for the report of move times.
struct Timing
{
    qint64 count = 0;
    double totalMs = 0.0;
    double worstMs = 0.0;
};

// The caller keeps its own pointer to the timing, since the wrapped chooser is moved into the
// simulator and could not be asked afterwards. Only the choice is measured, not the legality check
// that follows it.
Chooser timed(Chooser chooser, std::shared_ptr<Timing> timing)
{
    return [chooser = std::move(chooser), timing](const Task &task) {
        const auto start = std::chrono::steady_clock::now();
        Play play = chooser(task);
        const double ms
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
        ++timing->count;
        timing->totalMs += ms;
        timing->worstMs = std::max(timing->worstMs, ms);
        return play;
    };
}

QString percent(double share)
{
    return QString::number(100.0 * share, 'f', 1) + QLatin1Char('%');
}

} // namespace

// Options are cut out of the argument list first, wherever they stand, so that exactly the four
// positional arguments remain. The game must be known before the networks are loaded, and the
// networks before the players are built.
int runSelfPlay(const QStringList &args, QTextStream &out)
{
    QStringList rest = args;
    quint64 seed = 1;
    const qsizetype seedAt = rest.indexOf(QStringLiteral("--seed"));
    if (seedAt >= 0) {
        bool ok = false;
        // If --seed is the last argument, ok stays false and the usage text is printed.
        seed = seedAt + 1 < rest.size() ? rest.at(seedAt + 1).toULongLong(&ok) : 0;
        if (!ok) {
            usage(out, QStringLiteral("--seed needs a number"));
            return 2;
        }
        // Only the first --seed is removed; a second one stays in the list and fails the count of
        // four.
        rest.remove(seedAt, 2);
    }
    // A level plays with the network of a weights file in place of the game's own.
    std::array<QString, 2> netFiles;
    for (int i = 0; i < 2; ++i) {
        const QString option = QStringLiteral("--net%1").arg(i + 1);
        const qsizetype at = rest.indexOf(option);
        if (at < 0)
            continue;
        if (at + 1 >= rest.size()) {
            usage(out, option + QStringLiteral(" needs a weights file"));
            return 2;
        }
        netFiles[size_t(i)] = rest.at(at + 1);
        rest.remove(at, 2);
    }
    if (rest.size() != 4) {
        usage(out, QStringLiteral("four arguments expected"));
        return 2;
    }
    const std::optional<GameMode> mode = parseGame(rest.at(0));
    if (!mode) {
        usage(out, QStringLiteral("unknown game \"%1\"").arg(rest.at(0)));
        return 2;
    }
    std::array<std::shared_ptr<const ai::Network>, 2> nets;
    for (size_t i = 0; i < 2; ++i) {
        if (netFiles[i].isEmpty())
            continue;
        QString error;
        // Loading is tied to the chosen game, and an empty network is the sign of failure, with
        // the reason in error.
        auto net = std::make_shared<ai::Network>(ai::loadNetwork(netFiles[i], *mode, &error));
        if (net->isEmpty()) {
            usage(out, QStringLiteral("%1: %2").arg(netFiles[i], error));
            return 2;
        }
        nets[i] = std::move(net);
    }
    // Each player's own random source, apart from the dice's.
    std::optional<NamedPlayer> players[2] = { parsePlayer(rest.at(1), seed * 4 + 1, nets[0]),
        parsePlayer(rest.at(2), seed * 4 + 2, nets[1]) };
    for (int i = 0; i < 2; ++i) {
        if (!players[i]) {
            usage(out, QStringLiteral("unknown player \"%1\"").arg(rest.at(1 + i)));
            return 2;
        }
    }
    bool ok = false;
    const int games = rest.at(3).toInt(&ok);
    if (!ok || games < 1 || games > 10000000) {
        usage(out, QStringLiteral("bad number of games \"%1\"").arg(rest.at(3)));
        return 2;
    }

    auto timing0 = std::make_shared<Timing>();
    auto timing1 = std::make_shared<Timing>();
    // The dice seed differs from both players' seeds: seed 1 gives 5 and 6 to the players and 7 to
    // the dice, and seed 2 goes on with 9, 10 and 11.
    const SeriesResult r = playSeries(*mode, timed(players[0]->chooser, timing0),
        timed(players[1]->chooser, timing1), games, seed * 4 + 3);

    // A game without a winner counts half to each side.
    const Interval share = confidence95(r.wins[0] + 0.5 * r.undecided, r.games);
    out << "game " << model::modeName(*mode) << ", " << r.games << " games, seed " << seed << "\n";
    out << "player 1: " << players[0]->name << "  wins " << r.wins[0] << " (mars " << r.mars[0]
        << "), points " << r.points[0] << "\n";
    out << "player 2: " << players[1]->name << "  wins " << r.wins[1] << " (mars " << r.mars[1]
        << "), points " << r.points[1] << "\n";
    out << "no winner: " << r.undecided << "\n";
    out << "weeks " << int(r.score.myWeeks) << ":" << int(r.score.partnerWeeks) << "\n";
    out << "player 1 wins " << percent(share.share) << ", 95% confidence " << percent(share.low)
        << " .. " << percent(share.high) << "\n";
    // The division is sound because at least one game was demanded above.
    out << "throws per game " << QString::number(double(r.turns) / r.games, 'f', 1) << "\n";
    // A player that was never asked for a play has a count of 0, and its mean is printed as 0
    // instead of dividing by it.
    auto timeLine = [&](const char *who, const Timing &t) {
        out << "time " << who << ": " << t.count << " plays, mean "
            << QString::number(t.count ? t.totalMs / double(t.count) : 0.0, 'f', 3) << " ms, worst "
            << QString::number(t.worstMs, 'f', 3) << " ms\n";
    };
    timeLine("player 1", *timing0);
    timeLine("player 2", *timing1);
    out.flush();
    return 0;
}

} // namespace tabla::training
