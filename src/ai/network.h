// A learned evaluation: a small neural network (one hidden layer of sigmoid units) that reads a
// position and what comes next, and gives the chances of the side in view: to win, to win with
// a mars, to lose with a mars. Its weights are learned by self-play (tools/train_net.cpp) and
// ship as a data file built into the program (data/<game>-<hash>.weights, one a game; the
// file's layout is below, at weightsFile()).
//
// The network always judges a position from the side that does not act next: Side::Mine has
// just played, and the partner acts. What the partner does next is part of the input: it
// throws, or it plays a later stage of its own double (then the higher ones, then Side::Mine
// throws), or it finishes a double that Side::Mine handed over (then the higher ones, then it
// throws again). A position where Side::Mine acts next is judged mirrored, from the partner's
// side, and the chances turn round (flipped()).
#pragma once

#include "ai/evaluation.h"
#include "model/plays.h"
#include "model/position.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <span>
#include <vector>

namespace tabla::ai {

// What the side that acts next does.
struct NextAct
{
    enum class Kind : quint8 {
        Throw, // it throws its dice
        Stage, // it plays its own double's next stage (`die`, four moves) and the higher ones
        Finish, // it plays the rest handed to it (`moves` of `die`) and the higher ones, then
                // throws again
    };
    Kind kind = Kind::Throw;
    int die = 0;
    int moves = 4;
};

// The chances of the side in view.
struct Chances
{
    float win = 0.5f;
    float winMars = 0.0f; // it wins and the other side has borne nothing off
    float loseMars = 0.0f;

    // The same chances seen from the other side.
    Chances flipped() const { return { 1.0f - win, loseMars, winMars }; }
    // On the scale of evaluate(): WinValue for a sure win, MarsValue more for a sure mars.
    float value() const;
};

// The network's inputs as a sparse list: the indexes of the inputs that are not zero and their
// values (most are 0 or 1).
struct NetInputs
{
    std::vector<int> index;
    std::vector<float> value;
    void clear()
    {
        index.clear();
        value.clear();
    }
};

// The inputs, per side in its own row numbers (Side::Mine first, then the partner):
//   each point: its checkers as n >= 1, n >= 2, n >= 3 and (n - 3) / 2 above three;
//   the bar: n >= 1 and n / 2; borne off: n / 15 and none borne off yet (mars); pips / 100;
// then what the partner does next: its stage's die (one of six for a stage of its own double,
// one of six for a finishing), and the moves of it / 4; and, in a network with the features,
// the evaluation's hand-made features of each side (evaluation.h), scaled to about 0..1.
constexpr int PerPointInputs = 4;
constexpr int SideInputs = model::PointCount * PerPointInputs + 5;
constexpr int NextInputs = 13;
constexpr int BoardInputCount = 2 * SideInputs + NextInputs;
constexpr int FeatureInputCount = 2 * FeatureCount;
void encodeInputs(
    const model::Position &pos, const NextAct &next, bool withFeatures, NetInputs &out);

constexpr int NetOutputCount = 3; // win, winMars, loseMars

class Network
{
public:
    // An empty network (hidden() == 0) has no weights; a trained one is loaded from its data.
    Network() = default;
    // `hidden` units, every weight drawn uniformly from +-`spread` by `seed`.
    static Network random(int hidden, bool withFeatures, float spread, quint64 seed);
    // The weights in the order of data(): input weights (inputs x hidden, by input), hidden
    // biases, output weights (outputs x hidden, by output), output biases. An empty network
    // when their number does not fit the shape.
    static Network fromData(int hidden, bool withFeatures, std::span<const float> data);

    int hidden() const { return m_hidden; }
    bool withFeatures() const { return m_withFeatures; }
    int inputCount() const { return BoardInputCount + (m_withFeatures ? FeatureInputCount : 0); }
    bool isEmpty() const { return m_hidden == 0; }
    std::vector<float> data() const;

    Chances evaluate(const NetInputs &inputs) const;
    // The chances of Side::Mine in `pos` when the partner acts next as `next`. A won game is a
    // sure win (or loss), with a mars when the loser has nothing borne off.
    Chances evaluate(const model::Position &pos, const NextAct &next) const;

    // One step of gradient descent on the cross-entropy of each output against `target`
    // (chances in [0, 1]) with learning rate `rate`. Returns the outputs before the step.
    Chances train(const NetInputs &inputs, const Chances &target, float rate);

private:
    void forward(const NetInputs &inputs, float *hidden, float *out) const;

    int m_hidden = 0;
    bool m_withFeatures = false;
    std::vector<float> m_inputWeights; // [input * hidden + unit]
    std::vector<float> m_hiddenBias;
    std::vector<float> m_outputWeights; // [output * hidden + unit]
    std::array<float, NetOutputCount> m_outputBias {};
};

// What follows a play of Side::Mine made in the stage `context` (see search.h), as the network
// judges it: the position in view of the side that does not act next, what the other one does,
// and whether that view is mirrored (Side::Mine acts next). A won game is a position of its own:
// `won` set, nothing acts next.
struct AfterPlay
{
    model::Position view;
    NextAct next;
    bool mirrored = false;
    bool won = false;
};
AfterPlay afterPlay(model::DoubleRole role, bool firstTurn, const model::DoubleStage &stage,
    const model::Play &play);

// The chances of Side::Mine after `play`, by the network.
Chances chancesAfter(const Network &net, model::DoubleRole role, bool firstTurn,
    const model::DoubleStage &stage, const model::Play &play);

// The weights file of a network for a game. All numbers are little-endian:
//   8 bytes   "TABLANET"
//   quint32   the format's version, WeightsFormatVersion
//   quint32   the game (model::GameMode)
//   quint32   the hidden units, 1..MaxHidden
//   quint32   flags: bit 0, the evaluation's hand-made features are inputs too; no other bit
//   quint32   the number of weights, which the shape fixes
//   float     the weights (IEEE 754 single precision) in the order of Network::data()
// and nothing after them.
constexpr quint32 WeightsFormatVersion = 1;
constexpr int WeightsHeaderSize = 28;
constexpr int MaxHidden = 256;
QByteArray weightsFile(const Network &net, model::GameMode mode);
// The network of a weights file for `mode`. An empty network, with the reason in `error`, when
// the file is not one: a wrong magic, version or game, a shape out of range, a number of
// weights that does not fit the shape or the file's size, a weight that is not finite.
Network networkFromFile(QByteArrayView file, model::GameMode mode, QString *error = nullptr);
// The same for the file at `path` (a resource path too), read where it lies when it can be
// mapped; an empty network as well when the file cannot be read.
Network loadNetwork(const QString &path, model::GameMode mode, QString *error = nullptr);

// Makes the shipped weights readable as the resources :/ai/networks/<game>.weights; nothing
// registers them before the first call (shippedNetwork makes it), so a program that plays no
// computer partner never reads them. False when the built-in bundle is not one.
bool registerShippedNetworks();

// The network the program ships for a game; an empty one where it has none. Loaded from the
// resource :/ai/networks/<game>.weights at the first call for the game, not before; a file
// that is refused is reported as a warning once, and the game then has no network.
const Network &shippedNetwork(model::GameMode mode);

} // namespace tabla::ai
