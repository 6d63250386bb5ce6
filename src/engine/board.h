// Board model: rows, checker ids, game modes.
//
// Rows 1..24 are the points, 25 PartnerTray, 26 PartnerBar, 27 MyBar, 28 MyTray.
// Ids 1..15 are always the local player's checkers, 16..30 the partner's; 0 is an empty slot.
// The occupied slots of a row are contiguous from slot 1 (the bottom of the stack).
#pragma once

#include "model/position.h"

#include <QtGlobal>

#include <array>
#include <cassert>

namespace tabla {

// The rows of the board and the dice are the model's.
using model::isValidDie;
using model::isValidRow;
using model::MyBar;
using model::MyTray;
using model::PartnerBar;
using model::PartnerTray;
using model::RowCount;
using model::SlotCount;

constexpr int CheckerIdCount = 30;
constexpr int FirstPartnerId = 16;

inline constexpr bool isValidCheckerId(int id) { return id >= 1 && id <= CheckerIdCount; }
inline constexpr bool isMine(int id) { return id >= 1 && id < FirstPartnerId; }
inline constexpr bool isPartners(int id) { return id >= FirstPartnerId; }

struct BoardRow
{
    // Rectangle of the row on the board image, filled by drawBoard.
    qint32 left = 0;
    qint32 right = 0;
    qint32 baseY = 0;
    qint32 farY = 0;
    // Slots 1..16; slot(1) is the bottom of the stack.
    std::array<quint8, SlotCount> checkers {};

    quint8 &slot(int s)
    {
        assert(s >= 1 && s <= SlotCount);
        return checkers[s - 1];
    }
    quint8 slot(int s) const
    {
        assert(s >= 1 && s <= SlotCount);
        return checkers[s - 1];
    }
};

// The four games; the model defines them.
using model::GameMode;

} // namespace tabla
