#pragma once
// The game steps in fixed 1/60 s frames whatever the display's rate, so a run played in a window is
// frame for frame the run its replay plays back. Real time accumulates; each display frame runs as
// many game frames as are due. A press is never lost: one that comes while no game frame is due
// waits for the next, and a frame after the first in the same display frame sees the finger held.
#include <functional>

#include "engine/input.h"

namespace hopper::replay {

class FixedSteps {
public:
    static constexpr double kStep = 1.0 / 60.0;
    // A stall (a dragged window, a breakpoint) is not caught up beyond this.
    static constexpr double kMaxBacklog = 0.25;

    // Adds `realDeltaSeconds` and calls `step(input)` once for every game frame now due.
    // Returns how many ran.
    int Advance(engine::InputFrame input, double realDeltaSeconds,
                const std::function<void(engine::InputFrame)>& step);

private:
    double backlog_ = 0.0;
    bool havePending_ = false;
    engine::InputFrame pending_;
};

}  // namespace hopper::replay
