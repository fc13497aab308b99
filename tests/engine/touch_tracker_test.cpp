// Finger events that arrive between frames become one phase a frame for every finger.
#include "engine/touch_tracker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::InputFrame;
using engine::TouchPhase;
using engine::TouchTracker;

// "0B 1S" = finger 0 Began, finger 1 Stationary; "|" then the pointer: d(own) h(eld) u(p).
std::string Frame(TouchTracker& t) {
    InputFrame f;
    t.Fill(f);
    std::string out;
    for (const auto& touch : f.touches) {
        const char* p = "BMSEC";
        out += std::to_string(touch.fingerId) + p[static_cast<int>(touch.phase)] + " ";
    }
    out += "|";
    if (f.pointerDown) out += "d";
    if (f.pointerHeld) out += "h";
    if (f.pointerUp) out += "u";
    return out;
}

TEST(TouchTracker, AQuickTapBetweenTwoFramesStillBeginsAndEnds) {
    TouchTracker t;
    t.Begin(7, {10, 20});
    t.End(7, {10, 20});
    EXPECT_EQ(Frame(t), "7B |dh");
    EXPECT_EQ(Frame(t), "7E |u");
    EXPECT_EQ(Frame(t), "|");
    EXPECT_TRUE(t.empty());
}

TEST(TouchTracker, EveryFingerShowsItsOwnPhaseAndTheFirstDownIsThePointer) {
    TouchTracker t;
    t.Begin(1, {100, 50});
    EXPECT_EQ(Frame(t), "1B |dh");
    t.Begin(2, {900, 50});
    t.Move(1, {120, 60});
    EXPECT_EQ(Frame(t), "1M 2B |h");
    EXPECT_EQ(Frame(t), "1S 2S |h");
    t.End(1, {120, 60});
    EXPECT_EQ(Frame(t), "1E 2S |u");
    // The second finger does not become the pointer halfway through its touch.
    EXPECT_EQ(Frame(t), "2S |");
    t.End(2, {900, 50}, /*canceled=*/true);
    EXPECT_EQ(Frame(t), "2C |");
    t.Begin(3, {5, 5});
    EXPECT_EQ(Frame(t), "3B |dh");
}

TEST(TouchTracker, PositionsFollowTheFingerAndUnknownFingersAreIgnored) {
    TouchTracker t;
    t.Move(4, {1, 1});
    t.End(4, {1, 1});
    EXPECT_EQ(Frame(t), "|");
    t.Begin(5, {10, 10});
    t.Move(5, {30, 40});
    InputFrame f;
    t.Fill(f);
    ASSERT_EQ(f.touches.size(), 1u);
    EXPECT_EQ(f.touches[0].phase, TouchPhase::Began);
    EXPECT_EQ(f.touches[0].position, glm::vec2(30, 40));
    EXPECT_EQ(f.pointerPosition, glm::vec2(30, 40));
    t.CancelAll();
    EXPECT_EQ(Frame(t), "5C |u");
    EXPECT_TRUE(t.empty());
}

}  // namespace
