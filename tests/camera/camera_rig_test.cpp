// The run's camera and sea against boards of other widths: the character starts in the middle of
// the view whatever the row width the scene data gives.
#include <gtest/gtest.h>

#include "camera/camera_controller.h"
#include "content/game.h"
#include "content/templates.h"
#include "content/world_content.h"
#include "engine/device_id.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "player/player_controller.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/helper.h"
#include "tests/support/new_player.h"
#include "world/board_manager.h"

namespace hopper {
namespace {

class CameraRigTest : public ::testing::Test {
protected:
    // The templates and the board's size are the test's, shared with the world of every case.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(content::BuildAllTemplates(&error)) << error;
    }
};

// How far a point lies off the middle of the view, across the screen, in world units.
float OffCentre(const engine::Transform& cam, const glm::vec3& p) {
    const glm::vec3 right = cam.rotation() * glm::vec3(1, 0, 0);
    return glm::dot(p - cam.position(), right);
}

TEST_F(CameraRigTest, TheCharacterAndTheSeaAreCentredOnBoardsOfEveryWidth) {
    for (int width : {5, 7, 9}) {
        SCOPED_TRACE("boardRow " + std::to_string(width));
        content::SetBoardScene({width, 30});
        engine::World world;
        engine::World::SetCurrent(&world);
        testsupport::NewPlayer();
        engine::Random::InitState(5);
        RegisterScenes(world);
        world.LoadSceneImmediate(kSceneGame);
        world.Frame(1.0 / 60.0);
        auto* player = world.FindObjectOfType<PlayerController>();
        engine::GameObject* cam = world.Find("Main Camera");
        engine::GameObject* waves = world.Find("waves");
        ASSERT_TRUE(player && cam && waves);
        ASSERT_EQ(BoardManager::instance->boardRow, width);
        const glm::vec3 at = player->transform().position();
        // The first row's middle cell: the character stands on the board, not beside it.
        const auto& first = BoardManager::instance->rows().front().cells;
        const auto& middle = first[first.size() / 2];
        EXPECT_EQ(glm::vec3(middle.x, 0, middle.z), at);
        EXPECT_NEAR(OffCentre(cam->transform(), at), 0.0f, 1e-3f);
        EXPECT_NEAR(OffCentre(cam->transform(), waves->transform().position()), 0.0f, 1e-3f);
    }
}

// A death at the strip's edge is brought in across the screen (never along the strip) until it
// stands near the middle; one in the middle moves nothing. The sea goes along with the view.
TEST_F(CameraRigTest, ADeathAtTheEdgeIsBroughtIntoViewAcrossTheScreen) {
    for (float across : {0.0f, 3.0f, -3.5f}) {
        SCOPED_TRACE(across);
        engine::World world;
        engine::World::SetCurrent(&world);
        engine::Random::InitState(5);
        RegisterScenes(world);
        world.LoadSceneImmediate(kSceneGame);
        world.Frame(1.0 / 60.0);
        auto* player = world.FindObjectOfType<PlayerController>();
        engine::GameObject* cam = world.Find("Main Camera");
        engine::GameObject* waves = world.Find("waves");
        ASSERT_TRUE(player && cam && waves);
        const glm::vec3 right = cam->transform().rotation() * glm::vec3(1, 0, 0);
        player->transform().SetPosition(player->transform().position() + right * across);
        const glm::vec3 camAt = cam->transform().position(), seaAt = waves->transform().position();
        player->Die(false, 0.0f, DeathCause::Fall);
        player->StartFall(false);
        for (int i = 0; i < 72; ++i) world.Frame(1.0 / 60.0);
        const glm::vec3 moved = cam->transform().position() - camAt;
        const float want = across - std::clamp(across, -CameraController::kKeepInViewReach,
                                               CameraController::kKeepInViewReach);
        EXPECT_NEAR(glm::dot(moved, right), want, 0.05f);
        EXPECT_NEAR(glm::length(moved - right * glm::dot(moved, right)), 0.0f, 0.02f) << "only across";
        EXPECT_NEAR(glm::distance(waves->transform().position() - seaAt, moved), 0.0f, 1e-3f);
    }
}

}  // namespace
}  // namespace hopper
