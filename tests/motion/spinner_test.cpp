/*
 * Checks that a spinner moves a separate look child and leaves the pickup itself alone, so the
 * trigger volume under the pickup stays where it was. The setup builds a pickup by hand, adds the
 * spinner last and runs one frame; the tests then compare the look's transform with the pickup's.
 */
#include "content/motion/spinner.h"

#include <cmath>

#include "engine/mesh.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "motion_fixture.h"

using namespace motiontest;

namespace {

// A pickup as the board builds it: its look on the object, a trigger volume as a child.
class SpinnerTest : public MotionWorld {
protected:
    void SetUp() override {
        MotionWorld::SetUp();
        pickup = &world.CreateGameObject("Coin");
        auto mesh = std::make_shared<engine::Mesh>();
        mesh->boxes.push_back({{0, 0.45f, 0}, {0.4f, 0.4f, 0.1f}, {1, 0.8f, 0.2f, 1}});
        pickup->AddComponent<engine::MeshFilter>().mesh = mesh;
        pickup->AddComponent<engine::MeshRenderer>();
        engine::GameObject& trigger = world.CreateGameObject("Trigger", &pickup->transform());
        trigger.AddComponent<engine::BoxCollider>().isTrigger = true;
        spinner = &pickup->AddComponent<hopper::Spinner>();
        spinner->tuning.degreesPerSecond = 90.0f;
        spinner->tuning.bobHeight = 0.1f;
        Frames(1);
        // The look is fetched only after a frame has run, and the tests keep this pointer.
        look = pickup->transform().Find(spinner->look);
        ASSERT_NE(look, nullptr);
    }
    engine::GameObject* pickup = nullptr;
    hopper::Spinner* spinner = nullptr;
    engine::Transform* look = nullptr;
};

TEST_F(SpinnerTest, TurnsAtItsRate) {
    float before = spinner->angle();
    Frames(30);
    // Adding 360 before the fmod keeps the result right when the angle wraps: from 350 to 35 gives
    // 35 - 350 + 360 = 45. Thirty frames are 0.5 s, which at 90 degrees per second is 45.
    float turned = std::fmod(spinner->angle() - before + 360.0f, 360.0f);
    EXPECT_NEAR(turned, 45.0f, 1e-3f);
    glm::quat expected = glm::angleAxis(glm::radians(spinner->angle()), glm::vec3(0, 1, 0));
    // A quaternion and its negative are the same rotation, so the dot product may come out as 1 or
    // -1.
    EXPECT_NEAR(std::abs(glm::dot(look->localRotation(), expected)), 1.0f, 1e-5f);
}

TEST_F(SpinnerTest, StandsStillWhileTheGameIsPaused) {
    Frames(5);
    // Frames still run at this scale but game time stands still, so the pose must stay exactly
    // equal, without a tolerance.
    world.time().timeScale = 0.0f;
    const glm::quat r = look->localRotation();
    const glm::vec3 p = look->localPosition();
    Frames(30);
    EXPECT_EQ(look->localRotation(), r);
    EXPECT_EQ(look->localPosition(), p);
    world.time().timeScale = 1.0f;
    Frames(1);
    EXPECT_NE(look->localRotation(), r);
}

TEST_F(SpinnerTest, TurnsTheLookNeverTheObjectWithTheTrigger) {
    Frames(20);
    // glm takes w first, so this is the identity rotation: neither turn nor bob may reach the
    // pickup.
    EXPECT_EQ(pickup->transform().localRotation(), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(pickup->transform().localPosition(), glm::vec3(0.0f));
    EXPECT_EQ(pickup->transform().Find("Trigger")->localRotation(), glm::quat(1, 0, 0, 0));
    // The model now draws from the look, once.
    EXPECT_FALSE(pickup->GetComponent<engine::MeshRenderer>()->enabled());
    auto* lookRenderer = look->gameObject().GetComponent<engine::MeshRenderer>();
    ASSERT_NE(lookRenderer, nullptr);
    EXPECT_TRUE(lookRenderer->enabled());
    // Compares the pointers: the look shares the pickup's mesh and holds no copy.
    EXPECT_EQ(look->gameObject().GetComponent<engine::MeshFilter>()->mesh,
              pickup->GetComponent<engine::MeshFilter>()->mesh);
}

}  // namespace
