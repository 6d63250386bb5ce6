// Where a row of one copy's board lies on the other copy's board.
#pragma once

#include "engine/board.h"

namespace tabla {

// The local row of the partner's copy that shows the same place as local row r. Points run
// the other way round on the partner's side (25 - r), or half a board on in Gulbara
// (r +- 12), where both sides run the same way; each side's bar and tray are the other's
// partner bar and partner tray.
inline int mirrorRow(GameMode mode, int r)
{
    switch (r) {
    case PartnerTray:
        return MyTray;
    case PartnerBar:
        return MyBar;
    case MyBar:
        return PartnerBar;
    case MyTray:
        return PartnerTray;
    default:
        break;
    }
    if (mode == GameMode::Gulbara)
        return r <= 12 ? r + 12 : r - 12;
    return 25 - r;
}

} // namespace tabla
