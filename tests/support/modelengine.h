// The game model's positions laid out on the current engine's board and read back from it,
// for tests that hold the model against the engine.
#pragma once

#include "engine/engine.h"
#include "model/position.h"

#include <optional>

namespace tabla::testsupport {

// The engine's board and mode for `pos`: checker ids 1, 2, 3 ... for mine and 16, 17 ... for
// the partner's, in row order from slot 1 up.
void layOut(Engine &e, const model::Position &pos);

// The position on the engine's board; nothing when the board holds what no position can.
std::optional<model::Position> readBack(const Engine &e);

} // namespace tabla::testsupport
