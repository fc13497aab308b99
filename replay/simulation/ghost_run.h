#pragma once
// The ghosts a run races (flow/ghosts.h), each a recorded run stepped a frame at a time in a world
// of its own beside the player's, on this thread's run simulator.
#include <memory>

#include "flow/ghosts.h"
#include "replay/replay.h"

namespace hopper::replay {

// A ghost of the run; null when the game cannot be set up to play it.
std::unique_ptr<GhostRun> MakeGhostRun(const Replay& run);

}  // namespace hopper::replay
