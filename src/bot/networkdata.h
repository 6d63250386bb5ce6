// The weights of the networks the program ships, as tools/train_net.cpp writes them
// (chelebinet.cpp). Internal to the library: network.cpp turns them into networks.
#pragma once

#include <span>

namespace tabla::bot {

struct NetworkData
{
    int hidden = 0; // 0: no network
    bool withFeatures = false; // the hand-made features are inputs too
    std::span<const float> weights;
};

NetworkData chelebiNetworkData();

} // namespace tabla::bot
