// The window's clock: game frames of exactly 1/60 s whatever the display's rate, and no press lost.
#include "replay/simulation/fixed_steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace hopper::replay {
namespace {

// The finger lands in this frame: pointerDown marks the moment of contact, while pointerHeld stays
// true for as long as the touch lasts, as the held frame in the press test shows.
engine::InputFrame Press() {
    engine::InputFrame f;
    f.touches.push_back({0, {100.0f, 100.0f}, engine::TouchPhase::Began});
    f.pointerDown = f.pointerHeld = true;
    return f;
}

TEST(FixedSteps, RunsTheGameFramesThatAreDue) {
    struct Case {
        const char* display;
        std::vector<double> deltas;
        int frames;
    };
    const double k = FixedSteps::kStep;
    // Expected frames are the summed deltas divided by kStep: 120 deltas of k / 2 make 60 steps.
    // The stall is bounded by kMaxBacklog instead, since 5 s would otherwise owe 300 frames.
    const std::vector<Case> cases = {
        {"60 Hz", std::vector<double>(60, k), 60},
        {"120 Hz", std::vector<double>(120, k / 2), 60},
        {"30 Hz", std::vector<double>(30, 2 * k), 60},
        {"a long stall is not caught up", {5.0}, static_cast<int>(FixedSteps::kMaxBacklog / k)},
        {"time going backwards counts as none", {-1.0, k}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        // A new clock for each case, so no leftover time carries into the next one.
        FixedSteps steps;
        int ran = 0;
        for (double dt : c.deltas) ran += steps.Advance({}, dt, [](engine::InputFrame) {});
        // Sums of floating steps may leave the last frame a hair short.
        EXPECT_NEAR(ran, c.frames, 1);
    }
}

TEST(FixedSteps, APressWaitsForTheNextFrameAndIsSeenOnce) {
    FixedSteps steps;
    std::vector<engine::InputFrame> seen;
    auto keep = [&](engine::InputFrame f) { seen.push_back(std::move(f)); };
    EXPECT_EQ(steps.Advance(Press(), FixedSteps::kStep / 4, keep), 0);  // no frame due yet
    engine::InputFrame held;
    held.touches.push_back({0, {100.0f, 100.0f}, engine::TouchPhase::Stationary});
    held.pointerHeld = true;
    // The quarter step already banked plus two more makes 2.25, so two frames run. This input
    // holds no Began, so the one checked in seen[0] can only come from the earlier call.
    EXPECT_EQ(steps.Advance(held, FixedSteps::kStep * 2, keep), 2);
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(seen[0].touches.size(), 1u);
    EXPECT_EQ(seen[0].touches[0].phase, engine::TouchPhase::Began);
    EXPECT_TRUE(seen[0].pointerDown);
    ASSERT_EQ(seen[1].touches.size(), 1u);
    EXPECT_EQ(seen[1].touches[0].phase, engine::TouchPhase::Stationary);
    EXPECT_FALSE(seen[1].pointerDown);
}

}  // namespace
}  // namespace hopper::replay
