/*
 * Turns a backgammon-like position, together with what the partner does next, into a sparse list
 * of inputs, and runs that list through a network with one hidden layer to get three chances.
 * chancesAfter() is the usual way in for a play: afterPlay() picks the view and the next act,
 * evaluate() encodes and computes, and a mirrored view is turned back. Input indexes, weight order
 * and output order are shared by encoding, forward(), train(), data(), fromData() and the weights
 * file, so a change to one layout must be made in all of them. Shipped networks come from a
 * resource bundle that must be registered before its paths can be read, and each is kept for the
 * life of the program.
 */
#include "ai/network.h"

#include "ai/evaluation.h"

#include <QFile>
#include <QResource>
#include <QtEndian>
#include <bit>
#include <cmath>
#include <random>

namespace tabla::ai {

using model::DoubleRole;
using model::DoubleStage;
using model::Position;
using model::Side;
using model::TurnStep;

namespace {

// The outputs are in the order win, winMars, loseMars; evaluate(), train() and the weights file
// all rely on it.
constexpr int Outputs = NetOutputCount;

// What a feature's input is: the feature divided by this (about its largest common value).
constexpr std::array<float, FeatureCount> FeatureScale = {
    150.0f, // Pips
    15.0f, // BorneOff
    20.0f, // BlotRisk
    3.0f, // Pinned
    3.0f, // PinnedAway
    3.0f, // PinnedStart
    5.0f, // Blocked
    6.0f, // Stacked
    6.0f, // BarEntry
    1.0f, // MarsDanger
    60.0f, // Stragglers
    3.5f, // Unplayable
};

// The array also holds a terminating zero, so the reader and the writer both name a length of 8
// instead of using its size.
constexpr char WeightsMagic[] = "TABLANET";
constexpr quint32 WithFeaturesFlag = 1;

float sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

// Keeps the two lists the same length, since forward() and train() pair them by position.
void push(NetInputs &out, int index, float value)
{
    out.index.push_back(index);
    out.value.push_back(value);
}

// One side's inputs from `base` on: `count(row)` reads its checkers on its own row `row`.
template <typename Count> void encodeSide(NetInputs &out, int base, Count count, int bar, int off)
{
    // A checker on the bar counts as 25 pips, so two there start the sum at 50.
    int pips = 25 * bar;
    for (int row = 1; row <= model::PointCount; ++row) {
        const int n = count(row);
        if (n == 0)
            continue;
        pips += row * n;
        // Each row owns PerPointInputs consecutive indexes. With 5 checkers the first three inputs
        // are 1 and the fourth is (5 - 3) * 0.5 = 1; with 2 checkers only the first two are
        // pushed.
        const int at = base + (row - 1) * PerPointInputs;
        push(out, at, 1.0f);
        if (n >= 2)
            push(out, at + 1, 1.0f);
        if (n >= 3)
            push(out, at + 2, 1.0f);
        if (n > 3)
            push(out, at + 3, float(n - 3) * 0.5f);
    }
    const int at = base + model::PointCount * PerPointInputs;
    if (bar > 0) {
        push(out, at, 1.0f);
        push(out, at + 1, float(bar) * 0.5f);
    }
    // Exactly one of these two inputs is pushed: the share borne off, or the flag that a mars is
    // still possible.
    if (off > 0)
        push(out, at + 2, float(off) / 15.0f);
    else
        push(out, at + 3, 1.0f);
    if (pips > 0)
        push(out, at + 4, float(pips) / 100.0f);
}

} // namespace

float Chances::value() const
{
    // Even chances without mars give 0. With win 0.75, winMars 0.25 and loseMars 0 the value is
    // half of WinValue plus a quarter of MarsValue.
    return WinValue * (2.0f * win - 1.0f) + MarsValue * (winMars - loseMars);
}

void encodeInputs(const Position &pos, const NextAct &next, bool withFeatures, NetInputs &out)
{
    // The caller may pass a list used before, as evaluate() does; old entries left in it would be
    // added to the new position's sums.
    out.clear();
    const model::GameMode mode = pos.mode();
    encodeSide(
        out, 0, [&](int row) { return pos.mineCount(row); }, pos.mineCount(model::MyBar),
        pos.mineCount(model::MyTray));
    // The partner's checkers are read through mirrorRow(), so both sides are encoded in their own
    // row numbers and the two blocks have the same meaning.
    encodeSide(
        out, SideInputs, [&](int row) { return pos.partnerCount(model::mirrorRow(mode, row)); },
        pos.partnerCount(model::PartnerBar), pos.partnerCount(model::PartnerTray));
    // The 13 inputs here are six for the die of a Stage, six for the die of a Finish and one for
    // the moves. A Finish with die 3 and 2 moves sets at + 8 to 1 and at + 12 to 0.5; a Throw
    // leaves all 13 at zero.
    const int at = 2 * SideInputs;
    if (next.kind == NextAct::Kind::Stage)
        push(out, at + next.die - 1, 1.0f);
    else if (next.kind == NextAct::Kind::Finish)
        push(out, at + 6 + next.die - 1, 1.0f);
    if (next.kind != NextAct::Kind::Throw)
        push(out, at + 12, float(next.moves) / 4.0f);
    // The feature indexes lie past the weights of a network built without features, so the flag
    // must match the network that reads the list.
    if (!withFeatures)
        return;
    const FeatureValues values = features(pos);
    for (int side = 0; side < 2; ++side) {
        for (int f = 0; f < FeatureCount; ++f) {
            const float x = values.side[size_t(side)][size_t(f)];
            if (x != 0.0f)
                push(out, BoardInputCount + side * FeatureCount + f, x / FeatureScale[size_t(f)]);
        }
    }
}

Network Network::random(int hidden, bool withFeatures, float spread, quint64 seed)
{
    Network net;
    net.m_hidden = hidden;
    net.m_withFeatures = withFeatures;
    std::mt19937_64 rng(seed);
    auto draw = [&] {
        // The top 24 bits fit a float exactly. A unit of 0 becomes -spread and 0.5 becomes 0. The
        // order of the draws below is part of what a seed means: moving one block changes every
        // weight after it.
        const float unit = float(rng() >> 40) * (1.0f / 16777216.0f); // [0, 1), 24 bits
        return (2.0f * unit - 1.0f) * spread;
    };
    net.m_inputWeights.resize(size_t(net.inputCount() * hidden));
    for (float &w : net.m_inputWeights)
        w = draw();
    net.m_hiddenBias.resize(size_t(hidden));
    for (float &w : net.m_hiddenBias)
        w = draw();
    net.m_outputWeights.resize(size_t(Outputs * hidden));
    for (float &w : net.m_outputWeights)
        w = draw();
    for (float &w : net.m_outputBias)
        w = draw();
    return net;
}

Network Network::fromData(int hidden, bool withFeatures, std::span<const float> data)
{
    Network net;
    // Must be set before inputCount() is called, which adds the feature inputs by this flag.
    net.m_withFeatures = withFeatures;
    const size_t inputs = size_t(net.inputCount() * hidden);
    const size_t outputs = size_t(Outputs * hidden);
    if (hidden <= 0 || data.size() != inputs + size_t(hidden) + outputs + Outputs)
        return net;
    // Set only once the size fits, so a refused network keeps hidden() at 0 and counts as empty.
    net.m_hidden = hidden;
    auto at = data.begin();
    net.m_inputWeights.assign(at, at + qsizetype(inputs));
    at += qsizetype(inputs);
    net.m_hiddenBias.assign(at, at + hidden);
    at += hidden;
    net.m_outputWeights.assign(at, at + qsizetype(outputs));
    at += qsizetype(outputs);
    std::copy(at, at + Outputs, net.m_outputBias.begin());
    return net;
}

// Joins the four blocks in the order in which fromData() cuts them apart, so the two undo each
// other for a network that has weights.
std::vector<float> Network::data() const
{
    std::vector<float> all = m_inputWeights;
    all.insert(all.end(), m_hiddenBias.begin(), m_hiddenBias.end());
    all.insert(all.end(), m_outputWeights.begin(), m_outputWeights.end());
    all.insert(all.end(), m_outputBias.begin(), m_outputBias.end());
    return all;
}

// `hidden` needs room for m_hidden floats and `out` for three. Indexes are not checked against
// inputCount(), so the list must have been encoded for this network's shape.
void Network::forward(const NetInputs &inputs, float *hidden, float *out) const
{
    const int h = m_hidden;
    std::copy(m_hiddenBias.begin(), m_hiddenBias.end(), hidden);
    for (size_t k = 0; k < inputs.index.size(); ++k) {
        const float x = inputs.value[k];
        // The weights of one input lie together, so only the rows of inputs in the list are
        // touched. With 40 hidden units, input 3 starts at weight 120.
        const float *w = m_inputWeights.data() + size_t(inputs.index[k] * h);
        for (int j = 0; j < h; ++j)
            hidden[j] += x * w[j];
    }
    for (int j = 0; j < h; ++j)
        hidden[j] = sigmoid(hidden[j]);
    for (int o = 0; o < Outputs; ++o) {
        const float *w = m_outputWeights.data() + size_t(o * h);
        float sum = m_outputBias[size_t(o)];
        for (int j = 0; j < h; ++j)
            sum += w[j] * hidden[j];
        out[o] = sigmoid(sum);
    }
}

Chances Network::evaluate(const NetInputs &inputs) const
{
    // The default Chances are even, with no mars, so value() is 0.
    if (isEmpty())
        return {};
    float hidden[MaxHidden];
    float out[Outputs];
    // random() and fromData() set no upper limit on the units, and a wider network would overrun
    // the fixed buffer; it gets even chances instead.
    if (m_hidden > MaxHidden)
        return {};
    forward(inputs, hidden, out);
    return { out[0], out[1], out[2] };
}

Chances Network::evaluate(const Position &pos, const NextAct &next) const
{
    // Finished games are answered exactly, without the weights, so this holds for an empty network
    // too.
    if (pos.hasWon(Side::Mine))
        return { 1.0f, pos.partnerCount(model::PartnerTray) == 0 ? 1.0f : 0.0f, 0.0f };
    if (pos.hasWon(Side::Partner))
        return { 0.0f, 0.0f, pos.mineCount(model::MyTray) == 0 ? 1.0f : 0.0f };
    // One list per thread: concurrent evaluations do not share it, and its memory is reused from
    // call to call.
    thread_local NetInputs inputs;
    encodeInputs(pos, next, m_withFeatures, inputs);
    return evaluate(inputs);
}

Chances Network::train(const NetInputs &inputs, const Chances &target, float rate)
{
    const int h = m_hidden;
    std::vector<float> hidden(static_cast<size_t>(h));
    float out[Outputs];
    forward(inputs, hidden.data(), out);
    const float wanted[Outputs] = { target.win, target.winMars, target.loseMars };
    float delta[Outputs];
    // With a wanted win of 1 and an output of 0.8 the delta is 0.2; at rate 0.1 that output's bias
    // rises by 0.02.
    for (int o = 0; o < Outputs; ++o)
        delta[o] = wanted[o] - out[o]; // the cross-entropy's gradient at the output's sum
    std::vector<float> back(static_cast<size_t>(h), 0.0f);
    for (int o = 0; o < Outputs; ++o) {
        float *w = m_outputWeights.data() + size_t(o * h);
        for (int j = 0; j < h; ++j) {
            // The error must be passed back through the weight that produced the output, so this
            // comes before the weight is changed on the next line.
            back[size_t(j)] += delta[o] * w[j];
            w[j] += rate * delta[o] * hidden[size_t(j)];
        }
        m_outputBias[size_t(o)] += rate * delta[o];
    }
    for (int j = 0; j < h; ++j) {
        const float y = hidden[size_t(j)];
        // The slope of the sigmoid at output y: 0.25 at y = 0.5, but only 0.09 at y = 0.9, so
        // units near 0 or 1 learn slowly.
        back[size_t(j)] *= y * (1.0f - y);
        m_hiddenBias[size_t(j)] += rate * back[size_t(j)];
    }
    // An input that is not in the list is zero and has no gradient, so its weights stay as they
    // are.
    for (size_t k = 0; k < inputs.index.size(); ++k) {
        const float x = rate * inputs.value[k];
        float *w = m_inputWeights.data() + size_t(inputs.index[k] * h);
        for (int j = 0; j < h; ++j)
            w[j] += x * back[size_t(j)];
    }
    return { out[0], out[1], out[2] };
}

AfterPlay afterPlay(
    DoubleRole role, bool firstTurn, const DoubleStage &stage, const model::Play &play)
{
    // Starts as the plain case, the partner throwing with the view unmirrored; the branches below
    // change only what differs.
    AfterPlay after { play.position, {}, false, false };
    if (play.end == model::PlayEnd::GameWon) {
        after.won = true;
        return after;
    }
    if (stage.die == 0)
        return after; // a throw of two dice: the partner throws
    const model::StageOutcome outcome
        = model::afterStage(play.position.mode(), role, firstTurn, stage, play);
    switch (outcome.step) {
    case TurnStep::GameWon:
        after.won = true;
        break;
    case TurnStep::PassTurn:
        break;
    // The partner plays the rest, so Side::Mine does not act next and the view needs no mirroring.
    case TurnStep::HandOver:
        after.next = { NextAct::Kind::Finish, outcome.stage.die, outcome.stage.moves };
        break;
    case TurnStep::NextStage:
        // Side::Mine plays on, so the position is mirrored to make the acting side the partner, as
        // the network expects.
        after.view = play.position.mirrored();
        after.mirrored = true;
        after.next = { role == DoubleRole::Thrower ? NextAct::Kind::Stage : NextAct::Kind::Finish,
            outcome.stage.die, outcome.stage.moves };
        break;
    // Side::Mine throws again: mirrored as well, while `next` keeps its default kind, Throw.
    case TurnStep::Throw:
        after.view = play.position.mirrored();
        after.mirrored = true;
        break;
    }
    return after;
}

Chances chancesAfter(const Network &net, DoubleRole role, bool firstTurn, const DoubleStage &stage,
    const model::Play &play)
{
    const AfterPlay after = afterPlay(role, firstTurn, stage, play);
    const Chances chances = net.evaluate(after.view, after.next);
    // A mirrored result of win 0.3, winMars 0.1, loseMars 0.2 becomes 0.7, 0.2, 0.1 for
    // Side::Mine.
    return after.mirrored ? chances.flipped() : chances;
}

QByteArray weightsFile(const Network &net, model::GameMode mode)
{
    const std::vector<float> weights = net.data();
    // The bytes start uninitialized, so the writes below must fill them all: 8 for the magic and 5
    // * 4 for the fields make the 28 of the header, then 4 for each weight.
    QByteArray file(WeightsHeaderSize + qsizetype(weights.size()) * 4, Qt::Uninitialized);
    char *at = file.data();
    std::copy_n(WeightsMagic, 8, at);
    at += 8;
    // networkFromFile() reads these fields by position, so their order is part of the format.
    for (quint32 field : { WeightsFormatVersion, quint32(mode), quint32(net.hidden()),
             net.withFeatures() ? WithFeaturesFlag : 0u, quint32(weights.size()) }) {
        qToLittleEndian(field, at);
        at += 4;
    }
    for (float w : weights) {
        qToLittleEndian(std::bit_cast<quint32>(w), at);
        at += 4;
    }
    return file;
}

Network networkFromFile(QByteArrayView file, model::GameMode mode, QString *error)
{
    // `error` may be null, and it is written only on a refusal.
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return Network();
    };
    // Must come before any read of the header, whose last field ends at byte 28.
    if (file.size() < WeightsHeaderSize)
        return refuse(QStringLiteral("%1 bytes, too short for the header").arg(file.size()));
    const char *at = file.data();
    if (!std::equal(WeightsMagic, WeightsMagic + 8, at))
        return refuse(QStringLiteral("not a weights file"));
    auto field = [at](int index) { return qFromLittleEndian<quint32>(at + 8 + 4 * index); };
    const quint32 version = field(0);
    const quint32 game = field(1);
    const quint32 hidden = field(2);
    const quint32 flags = field(3);
    const quint32 count = field(4);
    if (version != WeightsFormatVersion)
        return refuse(
            QStringLiteral("format version %1, not %2").arg(version).arg(WeightsFormatVersion));
    if (game != quint32(mode))
        return refuse(QStringLiteral("the network of game %1, not %2").arg(game).arg(int(mode)));
    // Bounding the units here keeps the product below small and the network within the buffer of
    // evaluate().
    if (hidden < 1 || hidden > quint32(MaxHidden) || (flags & ~WithFeaturesFlag) != 0)
        return refuse(QStringLiteral("%1 hidden units, flags %2").arg(hidden).arg(flags));
    const bool withFeatures = (flags & WithFeaturesFlag) != 0;
    const qint64 inputs = BoardInputCount + (withFeatures ? FeatureInputCount : 0);
    // Each hidden unit has one weight per input, one bias and one weight per output; the output
    // biases are added once. With 40 units that is (inputs + 4) * 40 + 3.
    const qint64 expected = (inputs + 1 + NetOutputCount) * hidden + NetOutputCount;
    if (count != expected)
        return refuse(QStringLiteral("%1 weights, the shape has %2").arg(count).arg(expected));
    // An exact match, so the loop below cannot read past the end and trailing bytes are refused.
    if (file.size() != WeightsHeaderSize + 4 * expected)
        return refuse(QStringLiteral("%1 bytes, %2 expected")
                          .arg(file.size())
                          .arg(WeightsHeaderSize + 4 * expected));
    std::vector<float> weights(static_cast<size_t>(expected));
    const char *w = at + WeightsHeaderSize;
    for (float &x : weights) {
        x = std::bit_cast<float>(qFromLittleEndian<quint32>(w));
        w += 4;
        // One NaN in a unit's weights can reach all three outputs through the sums, and
        // comparisons of values would then fail silently.
        if (!std::isfinite(x))
            return refuse(QStringLiteral("a weight that is not a number"));
    }
    return Network::fromData(int(hidden), withFeatures, weights);
}

Network loadNetwork(const QString &path, model::GameMode mode, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    // A resource stored uncompressed, or a file on disk, maps where it lies.
    if (const uchar *mapped = file.map(0, file.size())) {
        // The mapping ends when `file` is destroyed; the weights have been copied into the network
        // by then.
        return networkFromFile(
            QByteArrayView(reinterpret_cast<const char *>(mapped), file.size()), mode, error);
    }
    // Used when mapping fails. If the read yields too few bytes, the size checks refuse them.
    return networkFromFile(file.readAll(), mode, error);
}

// The bundle of the shipped weights (networkdata.S).
extern "C" const uchar tabla_networks_rcc[];

bool registerShippedNetworks()
{
    // Registered once, and taken out again when the program ends.
    struct Bundle
    {
        Bundle()
            : registered(QResource::registerResource(tabla_networks_rcc))
        {
            if (!registered)
                qWarning("The bundle of the networks' weights is not a resource bundle");
        }
        ~Bundle()
        {
            if (registered)
                QResource::unregisterResource(tabla_networks_rcc);
        }
        const bool registered;
    };
    // Initialized by the first call, even when threads race for it; later calls return the same
    // result without registering again.
    static const Bundle bundle;
    return bundle.registered;
}

namespace {

// The shipped network of one game, loaded at the first call. A game without a weights file among
// the resources has none; a file that is there but refused is reported once.
Network loadShipped(model::GameMode mode)
{
    // Must precede the exists() check, which finds the resource path only once the bundle is
    // registered. If registration fails, the game simply has no network.
    registerShippedNetworks();
    const QString path = QStringLiteral(":/ai/networks/%1.weights").arg(model::modeName(mode));
    if (!QFile::exists(path))
        return {};
    QString error;
    Network net = loadNetwork(path, mode, &error);
    if (net.isEmpty())
        qWarning("The network of %s is not used (%s); the Master searches with the hand-made "
                 "evaluation",
            qPrintable(model::modeName(mode)), qPrintable(error));
    return net;
}

} // namespace

// The reference stays valid until the statics are destroyed at program end. An empty result is
// kept as well, so loading is not tried again.
const Network &shippedNetwork(model::GameMode mode)
{
    // One function-local static a game: each loads on its game's first call, thread-safely.
    switch (mode) {
    case model::GameMode::Tabla: {
        static const Network tabla = loadShipped(model::GameMode::Tabla);
        return tabla;
    }
    case model::GameMode::Gulbara: {
        static const Network gulbara = loadShipped(model::GameMode::Gulbara);
        return gulbara;
    }
    case model::GameMode::Tapa: {
        static const Network tapa = loadShipped(model::GameMode::Tapa);
        return tapa;
    }
    case model::GameMode::Chelebi:
        break;
    }
    static const Network chelebi = loadShipped(model::GameMode::Chelebi);
    return chelebi;
}

} // namespace tabla::ai
