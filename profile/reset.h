#pragma once
// A control in a scene can wipe the player's progress: coins, scores, unlocks, box progress,
// timers, settings and the install number. The running profile is not rebuilt; what it reads from
// the store afterwards are the defaults.
#include "engine/game_object.h"

namespace hopper {

class Reset : public engine::Behaviour<Reset> {
public:
    void ResetData();
};

}  // namespace hopper
