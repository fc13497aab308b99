// The comfort switches in a run: less motion takes out the shake and every flashing light of the TNT
// and leaves the rest, the vibration switch gives a tick on a hop and a longer buzz on a death.
#include "services/comfort.h"

#include "camera/camera_shake.h"
#include "content/motion/particle_burst.h"
#include "content/motion/trap_look.h"
#include "content/motion/trigger_clip.h"
#include "engine/device_comfort.h"
#include "tests/hazards/hazard_fixture.h"

namespace hopper::testing {
namespace {

// The first object of that name under `root`, shown or not.
engine::GameObject* Under(engine::Transform& root, const std::string& name) {
    if (root.gameObject().name() == name) return &root.gameObject();
    for (engine::Transform* c : root.children())
        if (engine::GameObject* g = Under(*c, name)) return g;
    return nullptr;
}

using ComfortTest = HazardFixture;  // the device (motor, system setting) is the test's own

TEST_F(ComfortTest, ReducedMotionFollowsTheSystemUntilThePlayerChooses) {
    Profile();
    EXPECT_FALSE(Comfort::ReducedMotion());
    engine::DeviceComfort::SetSystemReducedMotion(true);
    EXPECT_TRUE(Comfort::ReducedMotion());
    Comfort::SetReducedMotion(false);
    EXPECT_FALSE(Comfort::ReducedMotion()) << "the player's choice outweighs the system's";
    engine::DeviceComfort::SetSystemReducedMotion(false);
    Comfort::SetReducedMotion(true);
    EXPECT_TRUE(Comfort::ReducedMotion());
    // A stored value that no longer deciphers reads as no choice made.
    engine::PlayerPrefs::SetString(Helper::Const::KEY_REDUCED_MOTION(), "not a cipher text");
    EXPECT_FALSE(Comfort::ReducedMotion());
    engine::DeviceComfort::SetSystemReducedMotion(true);
    EXPECT_TRUE(Comfort::ReducedMotion());
    EXPECT_TRUE(Comfort::Haptics()) << "vibration is on until switched off";
}

// A charge lit next to the player, who stands clear of its blast, watched from a shaking camera.
TEST_F(ComfortTest, ATntChargeFlashesAndShakesOnlyWithFullMotion) {
    for (bool calm : {false, true}) {
        SCOPED_TRACE(calm ? "reduced motion" : "full motion");
        Fresh();
        Profile();
        Comfort::SetReducedMotion(calm);
        world->BeginBuild();
        engine::GameObject& cam = world->CreateGameObject("Main Camera");
        cam.transform().SetPosition(glm::vec3(5, 10, 5));
        cam.AddComponent<CameraShake>();
        world->EndBuild();
        SafeSquare(4, {{1, 0}});
        TrapController& tnt = Trap(content::kTrapTnt, 1, 0);
        Start(glm::vec3(0, 0, 3));
        auto* look = tnt.gameObject().GetComponent<TrapLook>();
        ASSERT_NE(look, nullptr);
        engine::Transform* top = &tnt.transform();
        while (top->parent()) top = top->parent();
        engine::Transform& root = *top;
        const engine::GameObject* glint = Under(root, TrapLook::kGlint);
        ASSERT_NE(glint, nullptr);

        int glints = 0;  // at rest, before the fuse is lit
        for (int i = 0; i < 60; ++i) {
            Frames(1);
            glints += glint->activeInHierarchy();
        }
        tnt.OnTriggerTrap(*player);
        int reachOn = 0, reachOff = 0, sparkOff = 0, shaken = 0;
        bool flashEmitter = false;
        for (int i = 0; i < 80; ++i) {
            Frames(1);
            if (tnt.fuseBurning()) {
                (look->reachShowing() ? reachOn : reachOff)++;
                const engine::GameObject* spark = Under(root, TriggerClip::kSpark);
                sparkOff += !spark || !spark->activeSelf();
            }
            if (engine::GameObject* blast = world->Find("TNTBlast"))
                for (const ParticleEmitter& e : blast->GetComponent<ParticleBurst>()->emitters)
                    flashEmitter |= e.flash;
            shaken += cam.transform().localPosition() != glm::vec3(5, 10, 5);
        }
        EXPECT_GT(reachOn, 10) << "the cells the blast will take are shown either way";
        EXPECT_FALSE(tnt.gameObject().activeInHierarchy()) << "it blew";
        if (calm) {
            EXPECT_EQ(glints, 0);
            EXPECT_EQ(reachOff, 0) << "a steady glow, not a flashing one";
            EXPECT_EQ(sparkOff, 0) << "the spark burns steadily";
            EXPECT_FALSE(flashEmitter);
            EXPECT_EQ(shaken, 0);
        } else {
            EXPECT_GT(glints, 0);
            EXPECT_GT(reachOff, 5);
            EXPECT_GT(sparkOff, 5);
            EXPECT_TRUE(flashEmitter);
            EXPECT_GT(shaken, 3);
        }
        EXPECT_EQ(cam.transform().localPosition(), glm::vec3(5, 10, 5)) << "the camera is back at rest";
    }
}

TEST_F(ComfortTest, HopsAndDeathsBuzzThePlayersHandUnlessSwitchedOff) {
    std::vector<int> buzzes;
    Profile();
    EXPECT_FALSE(Comfort::HapticsAvailable());
    SafeSquare(4, {{3, 0}});
    Put(content::kTrapLava, 3, 0);
    Start();
    Hop(kLeftX);
    EXPECT_TRUE(buzzes.empty()) << "no motor, no buzz";
    engine::DeviceComfort::SetMotor([&](int ms) { buzzes.push_back(ms); });
    EXPECT_TRUE(Comfort::HapticsAvailable());
    Comfort::SetHaptics(false);
    Hop(kLeftX);
    EXPECT_TRUE(buzzes.empty()) << "switched off";
    Comfort::SetHaptics(true);
    Hop(kLeftX);  // onto the lava
    Frames(30);
    ASSERT_EQ(Deaths(), 1);
    EXPECT_EQ(buzzes, (std::vector<int>{Comfort::kHopBuzzMs, Comfort::kDeathBuzzMs}));
}

}  // namespace
}  // namespace hopper::testing
