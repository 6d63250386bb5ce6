// Checks on the partner's moves, shared by the turn flow and the resignation path.
#pragma once

#include <cstddef>

namespace tabla {

class Engine;

// Whether a partner move, already mapped into the local view, can be applied to the board
// as it stands. The partner's copy has checked the move under the rules; this refuses what
// would take the local board apart or break its invariants: a source row without a partner
// checker on top, a destination that is neither a point nor the partner's tray, a full
// destination, or a landing the rules never allow (on two or more local checkers, on a lone
// one in Gulbara).
bool partnerMoveFits(const Engine &e, int from, int to);

// Applies at once, without animation, a partner move still being shown (if it has not
// reached the board yet) and the moves among the first count queued events, in order. The
// events stay queued. Used where the partner's announced moves must count before a game is
// decided.
void applyAnnouncedPartnerMoves(Engine &e, size_t count);


} // namespace tabla
