/*
 * Gives each motion test its own world, stepped by hand, with reset tuning and a fixed random seed
 * so that runs repeat.
 */
#pragma once
// A world of fixed 1/60 s frames for the motion clips.
#include <gtest/gtest.h>

#include "content/motion/motion_data.h"
#include "engine/random.h"
#include "engine/world.h"

namespace motiontest {

constexpr float kDt = 1.0f / 60.0f;

class MotionWorld : public ::testing::Test {
protected:
    void SetUp() override {
        hopper::ResetMotionData();
        engine::World::SetCurrent(&world);
        engine::Random::InitState(7);
    }
    // The world is a member and dies with the fixture, so the global pointer must not outlive it.
    void TearDown() override { engine::World::SetCurrent(nullptr); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(kDt);
    }
    int ChildrenNamed(engine::GameObject& obj, const std::string& name) const {
        int n = 0;
        // Counts direct children only, and skips destroyed ones still listed.
        for (engine::Transform* ch : obj.transform().children())
            if (ch->gameObject().name() == name && ch->gameObject().alive()) ++n;
        return n;
    }
    engine::World world;
};

}  // namespace motiontest
