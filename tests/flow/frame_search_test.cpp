// The frame keeps what it walks in lists: a frame of the menu or of a run, taps included, asks the
// world for no search of all its components (World::searchCount counts them).
#include <gtest/gtest.h>

#include <string>

#include "content/game.h"
#include "content/templates.h"
#include "engine/device_id.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/helper.h"
#include "tests/support/new_player.h"

namespace hopper {
namespace {

class FrameSearch : public ::testing::TestWithParam<const char*> {
protected:
    // The templates are the test's, shared with its world.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(content::BuildAllTemplates(&error)) << error;
    }
    static void Input(bool tap, float x = 270.0f) {
        engine::InputFrame f;
        f.screenWidth = 1080;
        f.screenHeight = 1920;
        if (tap) {
            glm::vec2 at(x, 960.0f);
            f.touches.push_back({0, at, engine::TouchPhase::Began});
            f.pointerDown = f.pointerHeld = true;
            f.pointerPosition = at;
        }
        engine::Input::SetFrame(std::move(f));
    }
};

TEST_P(FrameSearch, FramesOfPlaySearchNothing) {
    engine::World world;
    engine::World::SetCurrent(&world);
    testsupport::NewPlayer();
    engine::Random::InitState(5);
    RegisterScenes(world);
    Input(false);
    world.LoadSceneImmediate(GetParam());
    for (int i = 0; i < 120; ++i) world.Frame(1.0 / 60);  // set-up and first Starts are allowed to look
    const uint64_t before = engine::World::searchCount();
    for (int i = 0; i < 300; ++i) {
        // A press now and then (in the run: a hop, so new rows, vehicles and birds) and the frames between.
        Input(i % 100 == 50);
        world.Frame(1.0 / 60);
    }
    EXPECT_EQ(engine::World::searchCount() - before, 0u) << "searches over 300 frames";
}

INSTANTIATE_TEST_SUITE_P(Scenes, FrameSearch, ::testing::Values(kSceneMenu, kSceneGame),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace hopper
