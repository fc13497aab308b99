#pragma once
// The one place the player's steering reads the touch screen. A live run reads the real touches and
// writes what the steering saw into the run's record; a replayed run reads the record instead, so
// the steering sees exactly what it saw the first time.
#include <optional>
#include <vector>

#include "engine/game_object.h"
#include "engine/input.h"
#include "flow/game_manager.h"

namespace hopper {

class InputHelper : public engine::Behaviour<InputHelper> {
public:
    // The tap the steering follows this frame (the first touch that began in it), or none.
    using Steer = hopper::Steer;
    // Call once a frame, from the steering.
    static std::optional<Steer> Steering();

    // A fresh copy of this frame's touches, in the platform's order; empty with no finger down.
    static std::vector<engine::Touch> GetTouches();
};

}  // namespace hopper
