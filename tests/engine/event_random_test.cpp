/*
 * Checks that handlers may join or leave an event while it is being raised, and that the random
 * generator keeps its ranges and repeats itself from the same seed.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/event.h"
#include "engine/random.h"

using namespace engine;

TEST(Event, RaiseWithNoneAndRemovalDuringRaise) {
    Event<int> ev;
    ev.Raise(1);  // nothing subscribed: nothing happens
    int a = 0, b = 0, c = 0;
    // Declared before the handler that captures it by reference; the value is filled in by Add and
    // read only when the event is raised.
    EventHandle hb = 0;
    EventHandle ha = ev.Add([&](int v) { a += v; });
    hb = ev.Add([&](int v) {
        b += v;
        ev.Remove(hb);  // removes itself mid-raise
        ev.Add([&](int w) { c += w; });  // joins from the next raise on
    });
    ev.Raise(5);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(c, 0);
    // The second raise reaches a and the handler added during the first, so a becomes 6 and c
    // becomes 1, while b stays at 5.
    ev.Raise(1);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(c, 1);
    ev.Remove(ha);
    ev.Raise(1);
    EXPECT_EQ(a, 6);
}

// Integer ranges leave out the upper bound, so Range(3, 6) gives exactly 3, 4 and 5; float ranges
// may include it. Equal integer bounds return that bound.
TEST(Random, RangesAndDeterminism) {
    Random::InitState(42);
    std::set<int> ints;
    for (int i = 0; i < 20000; ++i) {
        int v = Random::Range(3, 6);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 6);
        ints.insert(v);
        float f = Random::Range(0.0f, 1.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        glm::vec3 p = Random::insideUnitSphere();
        ASSERT_LE(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f);
    }
    EXPECT_EQ(ints.size(), 3u);
    EXPECT_EQ(Random::Range(5, 5), 5);
    Random::InitState(99);
    float x1 = Random::value();
    int y1 = Random::Range(0, 1000);
    Random::InitState(99);
    EXPECT_EQ(Random::value(), x1);
    EXPECT_EQ(Random::Range(0, 1000), y1);
}
