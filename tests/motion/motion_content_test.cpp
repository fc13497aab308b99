/*
 * Builds the game's content templates and plays them in a test world. The fixture fills the model
 * library anew before each test and clears it afterwards, along with the motion tuning, because
 * both outlive a single world. The tests then clone effects or build the demo stage, step frames,
 * and inspect the live components or the captured log.
 */
#include "content/motion/motion_content.h"

#include "content/templates.h"
#include "engine/log.h"
#include "engine/mesh.h"
#include "engine/render.h"
#include "motion_fixture.h"

using namespace motiontest;

namespace {

class MotionContent : public MotionWorld {
protected:
    void SetUp() override {
        MotionWorld::SetUp();
        engine::ModelLibrary::Clear();
        std::string error;
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on half-built
        // templates.
        ASSERT_TRUE(hopper::content::BuildAllTemplates(&error)) << error;
    }
    void TearDown() override {
        engine::ModelLibrary::Clear();
        hopper::ResetMotionData();
        MotionWorld::TearDown();
    }
};

TEST_F(MotionContent, EffectTemplatesThrowTheirParticlesWhenCloned) {
    for (const char* name :
         {hopper::content::kFxLandingDust, hopper::content::kFxSpikeHit, hopper::content::kFxTntBlast}) {
        engine::Prefab fx = hopper::content::Find(name);
        // Fatal, since the next line dereferences the prefab.
        ASSERT_NE(fx, nullptr) << name;
        engine::GameObject& clone = world.Instantiate(*fx, glm::vec3(1, 1, 1), glm::quat(1, 0, 0, 0));
        Frames(1);
        auto* burst = clone.GetComponent<hopper::ParticleBurst>();
        ASSERT_NE(burst, nullptr) << name;
        EXPECT_GT(burst->liveParticles(), 0) << name;
        // Every particle shows a real model: a misspelt model name would draw an empty box.
        for (engine::Transform* ch : clone.transform().children()) {
            auto* mf = ch->gameObject().GetComponent<engine::MeshFilter>();
            ASSERT_NE(mf, nullptr);
            EXPECT_TRUE(mf->mesh && !mf->mesh->boxes.empty()) << name;
        }
    }
}

TEST_F(MotionContent, DemoStageRunsWithoutAComplaint) {
    // Capturing starts before the stage is built, so errors logged while building count as well as
    // those from the frames.
    engine::LogCapture log;
    world.BeginBuild();
    hopper::content::AddMotionDemo(world);
    world.EndBuild();
    Frames(300);  // five seconds: every loop of the stage has come round
    for (const auto& line : log.lines()) EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
    EXPECT_NE(engine::Camera::main(), nullptr);
}

}  // namespace
