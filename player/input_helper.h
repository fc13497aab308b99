#pragma once
// The one place the player's steering reads the touch screen.
#include <vector>

#include "engine/game_object.h"
#include "engine/input.h"

namespace hopper {

class InputHelper : public engine::Behaviour<InputHelper> {
public:
    // A fresh copy of this frame's touches, in the platform's order; empty with no finger down.
    static std::vector<engine::Touch> GetTouches();
};

}  // namespace hopper
