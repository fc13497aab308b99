#pragma once
// A recorded run played a frame at a time, for a caller with frames of its own to run in between (a
// ghost raced beside the player's run). A simulator makes it: a world of its own inside the
// simulator's context, set up as every played run is, so its frames are exactly a played run's. The
// caller's context is current again between the calls.
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/context.h"
#include "replay/replay.h"

namespace engine {
class World;
}

namespace hopper::replay {

class FrameLoop;

class SteppedRun {
public:
    ~SteppedRun();
    SteppedRun(const SteppedRun&) = delete;
    SteppedRun& operator=(const SteppedRun&) = delete;

    // False: the record names an animal this game does not have (nothing is played).
    bool playable() const { return playable_; }
    // The run reached its end (its death show may still be going on).
    bool over() const { return over_; }
    // One run frame (nothing once the run's scene has nothing left to play).
    void Step();
    // Run frames so far, as the run's record counts them.
    int runFrame();
    // The run as recorded while playing it back: complete once over.
    Replay record();
    // Calls `f` with the run's world current, to read its objects.
    template <class F>
    decltype(auto) Inside(F&& f) {
        engine::ContextScope in(context());
        return f();
    }
    engine::World& world() { return *world_; }

private:
    friend class Simulator;
    SteppedRun() = default;
    engine::Context& context();

    std::unique_ptr<engine::World> world_;
    std::unique_ptr<FrameLoop> loop_;
    bool playable_ = true;
    bool over_ = false;
    Replay record_;
};

}  // namespace hopper::replay
