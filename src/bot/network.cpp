/*
 * Turns a position and the act that follows it into a sparse list of inputs and runs a network
 * with one hidden layer over it, giving the chances to win, to win with mars and to lose with
 * mars. encodeInputs() fills the list, and evaluate() and train() both pass it through forward().
 * For a candidate play, afterPlay() settles from whose side the board is read and what comes next,
 * and chancesAfter() turns the answer back to the player who moved. Weights fit only the input
 * numbering they were trained with, so changing the encoding makes stored weights meaningless.
 */
#include "bot/network.h"

#include "bot/evaluation.h"
#include "bot/networkdata.h"

#include <cmath>
#include <random>

namespace tabla::bot {

using model::DoubleRole;
using model::DoubleStage;
using model::Position;
using model::Side;
using model::TurnStep;

namespace {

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

float sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

// Index and value are parallel lists, so both must grow together. An input that is not pushed
// counts as 0.
void push(NetInputs &out, int index, float value)
{
    out.index.push_back(index);
    out.value.push_back(value);
}

// One side's inputs from `base` on: `count(row)` reads its checkers on its own row `row`.
template <typename Count> void encodeSide(NetInputs &out, int base, Count count, int bar, int off)
{
    // A checker on the bar counts as 25 pips, one row beyond the farthest point.
    int pips = 25 * bar;
    for (int row = 1; row <= model::PointCount; ++row) {
        const int n = count(row);
        if (n == 0)
            continue;
        pips += row * n;
        // The inputs of a point add up with its height: five checkers on row 6 add 30 pips and set
        // the first three inputs to 1 and the fourth to (5 - 3) * 0.5 = 1.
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
    // Either the share borne off (3 checkers give 0.2) or a flag that none is off yet, the state
    // in which a mars is still possible.
    if (off > 0)
        push(out, at + 2, float(off) / 15.0f);
    else
        push(out, at + 3, 1.0f);
    if (pips > 0)
        push(out, at + 4, float(pips) / 100.0f);
}

} // namespace

// Even chances with equal mars chances give 0; win = 0.75 gives half of WinValue before the mars
// part.
float Chances::value() const
{
    return WinValue * (2.0f * win - 1.0f) + MarsValue * (winMars - loseMars);
}

void encodeInputs(const Position &pos, const NextAct &next, bool withFeatures, NetInputs &out)
{
    out.clear();
    const model::GameMode mode = pos.mode();
    encodeSide(
        out, 0, [&](int row) { return pos.mineCount(row); }, pos.mineCount(model::MyBar),
        pos.mineCount(model::MyTray));
    // The partner's rows are mirrored, so row 1 means the same to both sides and both blocks of
    // inputs are read alike.
    encodeSide(
        out, SideInputs, [&](int row) { return pos.partnerCount(model::mirrorRow(mode, row)); },
        pos.partnerCount(model::PartnerBar), pos.partnerCount(model::PartnerTray));
    const int at = 2 * SideInputs;
    // The die must be 1..6, or the index falls into a neighbouring group: Stage uses offsets 0 to
    // 5, Finish 6 to 11, so Finish with a 4 sets offset 9. A Throw sets none of these, nor the
    // count of moves at offset 12.
    if (next.kind == NextAct::Kind::Stage)
        push(out, at + next.die - 1, 1.0f);
    else if (next.kind == NextAct::Kind::Finish)
        push(out, at + 6 + next.die - 1, 1.0f);
    if (next.kind != NextAct::Kind::Throw)
        push(out, at + 12, float(next.moves) / 4.0f);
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

// The same arguments give the same network, as long as the order of the draws below stays as it
// is.
Network Network::random(int hidden, bool withFeatures, float spread, quint64 seed)
{
    Network net;
    net.m_hidden = hidden;
    net.m_withFeatures = withFeatures;
    std::mt19937_64 rng(seed);
    auto draw = [&] {
        // The top 24 bits are kept because a float holds that many exactly, so the result never
        // rounds up to 1. With spread 0.1, a unit of 0.75 becomes a weight of 0.05.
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

// Reads the order data() writes: input weights, hidden biases, output weights, output biases. The
// values are copied, so the span need not outlive the call. A hidden count below 1 or a wrong
// length gives a network without weights.
Network Network::fromData(int hidden, bool withFeatures, std::span<const float> data)
{
    Network net;
    net.m_withFeatures = withFeatures;
    const size_t inputs = size_t(net.inputCount() * hidden);
    const size_t outputs = size_t(Outputs * hidden);
    if (hidden <= 0 || data.size() != inputs + size_t(hidden) + outputs + Outputs)
        return net;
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

std::vector<float> Network::data() const
{
    std::vector<float> all = m_inputWeights;
    all.insert(all.end(), m_hiddenBias.begin(), m_hiddenBias.end());
    all.insert(all.end(), m_outputWeights.begin(), m_outputWeights.end());
    all.insert(all.end(), m_outputBias.begin(), m_outputBias.end());
    return all;
}

// `hidden` must have room for m_hidden floats and `out` for Outputs. The weights of one input lie
// side by side, so only the inputs in the list cost time.
void Network::forward(const NetInputs &inputs, float *hidden, float *out) const
{
    const int h = m_hidden;
    std::copy(m_hiddenBias.begin(), m_hiddenBias.end(), hidden);
    for (size_t k = 0; k < inputs.index.size(); ++k) {
        const float x = inputs.value[k];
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
    if (isEmpty())
        return {};
    float hidden[256];
    float out[Outputs];
    // The buffer above sets this limit, and the two must change together; a larger network gets
    // default chances.
    if (m_hidden > 256)
        return {};
    forward(inputs, hidden, out);
    return { out[0], out[1], out[2] };
}

Chances Network::evaluate(const Position &pos, const NextAct &next) const
{
    // A finished game is exact and does not go through the network: the win is certain, and it is
    // a mars if the loser has borne nothing off.
    if (pos.hasWon(Side::Mine))
        return { 1.0f, pos.partnerCount(model::PartnerTray) == 0 ? 1.0f : 0.0f, 0.0f };
    if (pos.hasWon(Side::Partner))
        return { 0.0f, 0.0f, pos.mineCount(model::MyTray) == 0 ? 1.0f : 0.0f };
    // Kept between calls to reuse its memory, one per thread so that concurrent evaluations do not
    // share it.
    thread_local NetInputs inputs;
    encodeInputs(pos, next, m_withFeatures, inputs);
    return evaluate(inputs);
}

// One gradient step on one example. Returns the chances from before the step.
Chances Network::train(const NetInputs &inputs, const Chances &target, float rate)
{
    const int h = m_hidden;
    std::vector<float> hidden(static_cast<size_t>(h));
    float out[Outputs];
    forward(inputs, hidden.data(), out);
    const float wanted[Outputs] = { target.win, target.winMars, target.loseMars };
    float delta[Outputs];
    for (int o = 0; o < Outputs; ++o)
        delta[o] = wanted[o] - out[o]; // the cross-entropy's gradient at the output's sum
    std::vector<float> back(static_cast<size_t>(h), 0.0f);
    for (int o = 0; o < Outputs; ++o) {
        float *w = m_outputWeights.data() + size_t(o * h);
        for (int j = 0; j < h; ++j) {
            // Must come before the next line changes w[j]: the error goes back through the weights
            // that produced the output.
            back[size_t(j)] += delta[o] * w[j];
            w[j] += rate * delta[o] * hidden[size_t(j)];
        }
        m_outputBias[size_t(o)] += rate * delta[o];
    }
    for (int j = 0; j < h; ++j) {
        const float y = hidden[size_t(j)];
        // The slope of the sigmoid, largest at y = 0.5 (0.25) and near 0 for a unit close to 0 or
        // 1, which therefore hardly learns.
        back[size_t(j)] *= y * (1.0f - y);
        m_hiddenBias[size_t(j)] += rate * back[size_t(j)];
    }
    // Inputs not in the list were 0, so their weights have no gradient and stay as they are.
    for (size_t k = 0; k < inputs.index.size(); ++k) {
        const float x = rate * inputs.value[k];
        float *w = m_inputWeights.data() + size_t(inputs.index[k] * h);
        for (int j = 0; j < h; ++j)
            w[j] += x * back[size_t(j)];
    }
    return { out[0], out[1], out[2] };
}

// The view is that of the side that does not act next. When the turn passes, this is the player
// who moved and the position stays as it is; when the same player goes on, the position is
// mirrored and `mirrored` tells the caller to flip the chances.
AfterPlay afterPlay(
    DoubleRole role, bool firstTurn, const DoubleStage &stage, const model::Play &play)
{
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
    // The partner plays on with the die and moves left in the outcome, so the view stays with the
    // player who moved.
    case TurnStep::HandOver:
        after.next = { NextAct::Kind::Finish, outcome.stage.die, outcome.stage.moves };
        break;
    case TurnStep::NextStage:
        after.view = play.position.mirrored();
        after.mirrored = true;
        // The same player continues: the thrower with a further stage, the other role by finishing
        // what was handed over.
        after.next = { role == DoubleRole::Thrower ? NextAct::Kind::Stage : NextAct::Kind::Finish,
            outcome.stage.die, outcome.stage.moves };
        break;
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
    // A won play needs no case of its own, since evaluate() checks the position for a win first.
    const AfterPlay after = afterPlay(role, firstTurn, stage, play);
    const Chances chances = net.evaluate(after.view, after.next);
    return after.mirrored ? chances.flipped() : chances;
}

// The network is built on the first call for its mode and lives until the program ends, so the
// reference can be kept. Other modes get a network without weights.
const Network &shippedNetwork(model::GameMode mode)
{
    static const Network none;
    if (mode != model::GameMode::Chelebi)
        return none;
    static const Network chelebi = [] {
        const NetworkData data = chelebiNetworkData();
        return Network::fromData(data.hidden, data.withFeatures, data.weights);
    }();
    return chelebi;
}

} // namespace tabla::bot
