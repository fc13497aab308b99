#pragma once
// One frame of the game as a player sees it, the same on the desktop (its own loop) and in the
// browser (called on every animation frame): the pause while hidden, input, the world's frame,
// sound and the picture. The game itself steps in fixed 1/60 s frames (FixedSteps), so a run played
// here is frame for frame the run its replay plays back.
#include "app/fixed_steps.h"
#include "engine/input.h"

namespace engine {
class World;
}
namespace platform {
class SceneRenderer;
}

namespace hopper::app {

class FrameLoop {
public:
    // `renderer` may be null (nothing is drawn).
    FrameLoop(engine::World& world, platform::SceneRenderer* renderer) : world_(world), renderer_(renderer) {}

    // A hidden app (minimised window, background tab) is a paused app: on the change the store is
    // saved and the world hears of it; while hidden no time passes. Returns whether a frame ran.
    bool Step(engine::InputFrame input, double realDeltaSeconds, bool hidden);
    // The same change told at once, where no frame will come while hidden (a browser tab).
    void SetHidden(bool hidden);
    bool paused() const { return paused_; }

private:
    engine::World& world_;
    platform::SceneRenderer* renderer_;
    bool paused_ = false;
    FixedSteps steps_;
    bool shownOnce_ = false;
    bool soundsMade_ = false;
};

}  // namespace hopper::app
