// The trap, enemy and bird clips and the sea: they move only looks, and always come back to rest.
#include <memory>

#include "content/motion/fly_clip.h"
#include "content/motion/trigger_clip.h"
#include "content/motion/water_waves.h"
#include "engine/animation.h"
#include "engine/mesh.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "motion_fixture.h"

using namespace motiontest;

namespace {

// A slab filling one cell with its top at y = 0: centre -0.25 plus half of 0.5.
engine::MeshPtr OneBox() {
    auto m = std::make_shared<engine::Mesh>();
    m->boxes.push_back({{0, -0.25f, 0}, {1, 0.5f, 1}, {0.5f, 0.3f, 0.2f, 1}});
    return m;
}

// A trap as the board builds it: its tile drawn by the object, a collider the rays rely on.
engine::GameObject& Trap(engine::World& w, hopper::TriggerStyle style) {
    engine::GameObject& trap = w.CreateGameObject("trap");
    // The styles test compares the root with this exact position on every frame.
    trap.transform().SetPosition({2, 0, 3});
    trap.AddComponent<engine::BoxCollider>();
    trap.AddComponent<engine::MeshFilter>().mesh = OneBox();
    trap.AddComponent<engine::MeshRenderer>();
    trap.AddComponent<engine::Animator>();
    auto& clip = trap.AddComponent<hopper::TriggerClip>();
    // Tuning is set before the caller runs its first frame, so the clip never updates with default
    // values.
    clip.tuning.style = style;
    // The 40 frames of the styles test must outlast one reaction of this length, since the trap
    // has to be at rest when they end.
    clip.tuning.duration = 0.4f;
    if (style == hopper::TriggerStyle::Wobble) {
        hopper::ParticleEmitter bubble;
        bubble.count = 3;
        bubble.life = {0.2f, 0.3f};
        clip.bubbles = {bubble};
    }
    return trap;
}

class TriggerClipStyles : public MotionWorld, public ::testing::WithParamInterface<hopper::TriggerStyle> {};

TEST_P(TriggerClipStyles, ReactsWithTheLookAndReturnsItExactlyToRest) {
    engine::GameObject& trap = Trap(world, GetParam());
    // Trap() makes no "Model" child; it is there only once a frame has run, so the lookup has to
    // follow.
    Frames(1);
    engine::Transform* look = trap.transform().Find("Model");
    ASSERT_NE(look, nullptr);
    auto* anim = trap.GetComponent<engine::Animator>();
    auto* renderer = look->gameObject().GetComponent<engine::MeshRenderer>();
    // A renderer without a material counts as white. The same substitution is made at the end, so
    // a material that appears in between passes only if it ends up white.
    const glm::vec4 tint = renderer->sharedMaterial ? renderer->sharedMaterial->color() : glm::vec4(1.0f);

    bool moved = false;
    // A fuse's trigger fires every frame while it burns; the others fire once.
    const int firing = GetParam() == hopper::TriggerStyle::Fuse ? 30 : 1;
    // A fuse is triggered on frames 0 to 29 and left alone for the last 10, in which it must
    // settle. The other styles have 39 frames after their single trigger.
    for (int i = 0; i < 40; ++i) {
        if (i < firing) anim->SetTrigger("Trigger");
        Frames(1);
        moved = moved || look->localScale() != glm::vec3(1.0f) || look->localPosition() != glm::vec3(0.0f);
        // The root carries the collider, so it must hold still on every frame, not just at the
        // end; only the child may move.
        EXPECT_EQ(trap.transform().position(), glm::vec3(2, 0, 3));
        EXPECT_EQ(trap.transform().localScale(), glm::vec3(1.0f));
    }
    EXPECT_TRUE(moved);
    // Exact equality on purpose: easing close to rest is not enough, because small leftovers would
    // add up over many reactions.
    EXPECT_EQ(look->localScale(), glm::vec3(1.0f));
    EXPECT_EQ(look->localPosition(), glm::vec3(0.0f));
    EXPECT_EQ(renderer->sharedMaterial ? renderer->sharedMaterial->color() : glm::vec4(1.0f), tint);
    EXPECT_FALSE(trap.GetComponent<hopper::TriggerClip>()->reacting());
    // Not every style need have a spark; where there is one, it must be switched off again.
    if (engine::Transform* spark = look->Find(hopper::TriggerClip::kSpark)) {
        EXPECT_FALSE(spark->gameObject().activeSelf());
    }
}

INSTANTIATE_TEST_SUITE_P(, TriggerClipStyles,
                         ::testing::Values(hopper::TriggerStyle::Bounce, hopper::TriggerStyle::Wobble,
                                           hopper::TriggerStyle::Fuse, hopper::TriggerStyle::Pulse));

TEST_F(MotionWorld, FuseSparkBlinksWhileTheTriggerKeepsFiring) {
    engine::GameObject& trap = Trap(world, hopper::TriggerStyle::Fuse);
    Frames(1);
    engine::Transform* spark = trap.transform().Find("Model")->Find(hopper::TriggerClip::kSpark);
    ASSERT_NE(spark, nullptr);
    // The 50 frames are split between the two counters, and each needs at least 6, so a spark that
    // stays lit fails just as one that never lights.
    int on = 0, off = 0;
    for (int i = 0; i < 50; ++i) {
        trap.GetComponent<engine::Animator>()->SetTrigger("Trigger");
        Frames(1);
        (spark->gameObject().activeSelf() ? on : off)++;
    }
    EXPECT_GT(on, 5);
    EXPECT_GT(off, 5);
}

// A bird: the model as a child, the wings further out than the split line.
class FlyClipTest : public MotionWorld {
protected:
    void SetUp() override {
        MotionWorld::SetUp();
        bird = &world.CreateGameObject("Bird");
        clip = &bird->AddComponent<engine::Animation>();
        clip->clip = "Fly";
        engine::GameObject& model = world.CreateGameObject("Model", &bird->transform());
        auto mesh = std::make_shared<engine::Mesh>();
        mesh->boxes.push_back({{0, 0.1f, 0}, {0.16f, 0.14f, 0.22f}, {1, 1, 1, 1}});
        // The wing's centre at 0.085 lies just beyond the body's edge, 0.16 / 2 = 0.08. The two
        // wings mirror each other in x.
        mesh->boxes.push_back({{0.085f, 0.12f, 0}, {0.02f, 0.09f, 0.15f}, {0.9f, 0.9f, 0.9f, 1}});
        mesh->boxes.push_back({{-0.085f, 0.12f, 0}, {0.02f, 0.09f, 0.15f}, {0.9f, 0.9f, 0.9f, 1}});
        model.AddComponent<engine::MeshFilter>().mesh = mesh;
        model.AddComponent<engine::MeshRenderer>();
        fly = &bird->AddComponent<hopper::FlyClip>();
        // The wing objects are not built here; they are split off the model during this frame, so
        // the lookup below must come after it.
        Frames(1);
        wing = model.transform().Find(hopper::FlyClip::kWingLeft);
        ASSERT_NE(wing, nullptr);
    }
    engine::GameObject* bird = nullptr;
    engine::Animation* clip = nullptr;
    hopper::FlyClip* fly = nullptr;
    engine::Transform* wing = nullptr;
};

TEST_F(FlyClipTest, PerchedWingsRestAsModelledAndBeatFasterWithTheClipSpeed) {
    // Nothing has called Play yet, so this is the perched pose; glm::quat takes w first, making
    // this the identity.
    EXPECT_EQ(wing->localRotation(), glm::quat(1, 0, 0, 0));
    // The wing hangs from the shoulder exactly where the model had it.
    EXPECT_NEAR(
        wing->TransformPoint(wing->gameObject().GetComponent<engine::MeshFilter>()->mesh->boxes[0].center).x,
        0.085f, 1e-5f);

    // Measures the beat by counting how often the wing angle passes the spread angle in 120
    // frames, about twice for each full beat if the wing swings around it.
    auto crossings = [&](float speed) {
        (*clip)["Fly"].speed = speed;
        clip->Play("Fly");
        int n = 0;
        float last = fly->wingAngle();
        for (int i = 0; i < 120; ++i) {
            Frames(1);
            float a = fly->wingAngle();
            // The product is negative when the two samples lie on opposite sides: with a spread of
            // 20, going from 15 to 25 gives -5 * 5 = -25.
            if ((last - fly->tuning.spreadAngle) * (a - fly->tuning.spreadAngle) < 0) ++n;
            last = a;
        }
        return n;
    };
    int slow = crossings(1.0f), fast = crossings(5.0f);
    EXPECT_GT(slow, 2);
    // Five times the speed is asked to give only more than three times the crossings, which leaves
    // room for counting whole crossings in a fixed window.
    EXPECT_GT(fast, 3 * slow);

    (*clip)["Fly"].playing = false;
    // Stopping the clip shows on the next frame, when the wing must be back at the identity and
    // not frozen in mid-beat.
    Frames(1);
    EXPECT_EQ(wing->localRotation(), glm::quat(1, 0, 0, 0));
}

TEST_F(MotionWorld, SeaTilesAreWaterAndFollowThePlayerInWholeCells) {
    engine::ModelLibrary::Clear();
    ASSERT_TRUE(engine::ModelLibrary::LoadText(
        R"({"models": {"sea": {"boxes": [{"c": [0, -0.1, 0], "s": [1, 0.2, 1], "rgb": "#3070c0"}]}}})",
        "test", nullptr));
    engine::GameObject& player = world.CreateGameObject("player");
    player.SetTag("Player");
    player.transform().SetPosition({3.4f, 0, 7.6f});
    engine::GameObject& sea = world.CreateGameObject("Sea");
    auto& waves = sea.AddComponent<hopper::WaterWaves>();
    waves.tuning.model = "sea";
    // Small extents keep the sea to a few tiles; like the model name, they are set before the
    // first frame.
    waves.tuning.rowsBehind = waves.tuning.rowsAhead = waves.tuning.acrossHalf = 3;
    Frames(1);
    EXPECT_GT(waves.tileCount(), 10);
    // Each child of the sea is a tile, and each needs the water flag, which is one bit among the
    // render flags.
    for (engine::Transform* t : sea.transform().children())
        EXPECT_TRUE(t->gameObject().GetComponent<engine::MeshRenderer>()->renderFlags &
                    engine::MeshRenderer::kWater);
    // The sea snaps to the nearest whole cell: x 3.4 becomes 3 and z 7.6 becomes 8. Its height
    // comes from the tuning, not from the player.
    EXPECT_EQ(sea.transform().position(), glm::vec3(3, waves.tuning.height, 8));
    player.transform().SetPosition({4.2f, 0, 8.0f});
    Frames(1);
    // From 4.2 the sea moves on to 4, one whole cell further, while z stays at 8; one frame is
    // enough to catch up.
    EXPECT_EQ(sea.transform().position(), glm::vec3(4, waves.tuning.height, 8));
    // The library is static, so the test model would otherwise remain for the tests that follow.
    engine::ModelLibrary::Clear();
}

}  // namespace
