#pragma once
// The one frame driver of the game, whatever runs it: a window (its own loop), the browser (one call
// on every animation frame), the headless runner, a bot and a verified run. A frame is this frame's
// input, the world's frame, sound and the picture. The game itself steps in fixed 1/60 s frames,
// so a run played in a window is frame for frame the run its replay plays back.
#include <functional>

#include "engine/input.h"
#include "replay/simulation/fixed_steps.h"

namespace engine {
class World;
}

namespace hopper::replay {

class FrameLoop {
public:
    // Draws the world into a frame buffer of that size (the window's or the page's renderer).
    using Paint = std::function<void(engine::World& world, int width, int height)>;

    // `paint` may be empty: nothing is drawn (headless runs, verification), and the world is told no one
    // sees it.
    explicit FrameLoop(engine::World& world, Paint paint = {});

    // One display frame as a player sees it: real time passes and the game frames now due run. A
    // hidden app (minimised window, background tab) is a paused app: on the change the store is saved
    // and the world hears of it; while hidden no time passes. Returns whether a frame ran.
    bool Step(engine::InputFrame input, double realDeltaSeconds, bool hidden);
    // Exactly one game frame of 1/60 s with this input, drawn only when asked (headless runs, bots,
    // verification): the same frame the display loop runs, minus the clock.
    void StepFixed(engine::InputFrame input);
    // Draws the frame reached (a screenshot at the end of a script).
    void PaintNow(int width, int height);

    // The same change told at once, where no frame will come while hidden (a browser tab).
    void SetHidden(bool hidden);
    bool paused() const { return paused_; }
    engine::World& world() { return world_; }

private:
    void GameFrame(engine::InputFrame input);

    engine::World& world_;
    Paint paint_;
    bool paused_ = false;
    FixedSteps steps_;
    bool shownOnce_ = false;
    bool soundsMade_ = false;
};

}  // namespace hopper::replay
