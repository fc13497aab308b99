/*
 * Checks camera shake and the gradient background by stepping a small world by hand and reading
 * back what the components left behind. A test builds its objects, calls World::Frame with 1/60 s
 * steps, then looks at the transform, the material, the camera or the captured log. Changes to a
 * gradient's fields are followed by SetDirty and one more frame before the material is read. The
 * current world, the input frame, the random seed and the graphics execution count are reached
 * through static calls, so the fixture or the test sets them, or measures from a starting value.
 */
#include <gtest/gtest.h>

#include "camera/camera_shake.h"
#include "camera/gradient_background.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/world.h"

using namespace hopper;

namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // CameraShake::Shake and the other static calls are handed no world, so the fixture's own
        // is made current before a test creates anything.
        engine::World::SetCurrent(&world);
        // The baked test expects a texture as wide as this screen, so the size has to be in place
        // before the first frame.
        engine::InputFrame f;
        f.screenWidth = 1080;
        f.screenHeight = 1920;
        engine::Input::SetFrame(f);
    }
    engine::World world;
};

// Shake moves the object at once, without waiting for a frame, which is why the displaced position
// can be read straight after the call.
TEST_F(CameraTest, ShakeRestartsFromTheDisplacedPositionAndRunsOnRealTime) {
    engine::Random::InitState(3);
    auto& obj = world.CreateGameObject("rig");
    obj.transform().SetLocalPosition({1, 2, 3});
    obj.AddComponent<CameraShake>();
    world.Frame(1.0 / 60);
    world.time().timeScale = 0.0f;  // paused: the shake still runs out
    CameraShake::Shake(0.2f, 0.1f);
    glm::vec3 displaced = obj.transform().localPosition();
    EXPECT_NE(displaced, glm::vec3(1, 2, 3));
    // The second argument bounds the offset: at most 0.1 units from (1, 2, 3), with a little slack
    // for float rounding.
    EXPECT_LE(glm::length(displaced - glm::vec3(1, 2, 3)), 0.1f + 1e-5f);
    world.Frame(1.0 / 60);
    // Read after a frame of the first shake and just before the second call, since this is the
    // position the second shake must return to, not (1, 2, 3).
    glm::vec3 rest = obj.transform().localPosition();
    CameraShake::Shake(0.2f, 0.1f);  // a new shake takes the current, displaced spot as its rest
    // 30 frames of 1/60 s make 0.5 s, well past the 0.2 s shake, so the object must be exactly
    // back at its rest.
    for (int i = 0; i < 30; ++i) world.Frame(1.0 / 60);
    EXPECT_EQ(obj.transform().localPosition(), rest);
}

TEST_F(CameraTest, GradientInputsKeysAndKeywords) {
    auto& cam = world.CreateGameObject("cam");
    auto& camera = cam.AddComponent<engine::Camera>();
    // Set to something other than SolidColor so that both the takeover and the later restoring can
    // be seen.
    camera.clearFlags = engine::CameraClearFlags::Skybox;
    world.BeginBuild();
    auto& g = cam.AddComponent<GradientBackground>();
    world.EndBuild();
    // First enable applies the defaults: two grey keys, radial fit to width.
    EXPECT_EQ(g.gradientType, GradientType::RadialAspectFitWidth);
    EXPECT_EQ(camera.clearFlags, engine::CameraClearFlags::SolidColor);
    EXPECT_EQ(camera.GetCommandBuffers(engine::CameraEvent::AfterImageEffectsOpaque).size(), 1u);
    world.Frame(1.0 / 60);
    // The reference is kept through the later gradient changes, so the test also relies on the
    // component updating this same material instead of replacing it.
    auto& m = *g.gradientMaterial();
    int colors = engine::Shader::PropertyToID("_GradientColors");
    int times = engine::Shader::PropertyToID("_GradientTimes");
    EXPECT_FLOAT_EQ(m.GetFloat("_GradientColorsSize"), 2.0f);
    EXPECT_FLOAT_EQ(m.GetColorArray(colors)[5].r, 0.7f) << "entries past the keys repeat the last colour";
    EXPECT_FLOAT_EQ(m.GetFloatArray(times)[4], 1.0f);
    EXPECT_TRUE(m.IsKeywordEnabled("RADIAL_ASPECT_WIDTH_GRADIENT"));

    // With one key the size drops to 1, and entry 3 of the colour array must still hold that key's
    // red, leaving nothing of the old greys there.
    g.gradient.colorKeys = {{glm::vec4(1, 0, 0, 1), 0.3f}};
    g.gradientType = GradientType::Vertical;
    g.SetDirty();
    world.Frame(1.0 / 60);
    EXPECT_FLOAT_EQ(m.GetFloat("_GradientColorsSize"), 1.0f);
    EXPECT_FLOAT_EQ(m.GetColorArray(colors)[3].r, 1.0f);
    // Comparing the whole list shows that the radial keyword was switched off, not just that the
    // vertical one was added.
    EXPECT_EQ(m.shaderKeywords(), std::vector<std::string>{"VERTICAL_GRADIENT"});

    engine::LogCapture log;
    // Eight keys are two more than the shader arrays take: the size stops at 6 and one log line
    // reports it.
    g.gradient.colorKeys.assign(8, {glm::vec4(0, 0, 1, 1), 0.5f});
    g.SetDirty();
    world.Frame(1.0 / 60);
    EXPECT_FLOAT_EQ(m.GetFloat("_GradientColorsSize"), 6.0f);
    EXPECT_EQ(log.Count("6 colour keys"), 1);

    // Disabling must undo both effects on the camera, the clear mode and the command buffer;
    // enabling again takes the clear mode over once more.
    cam.GetComponent<GradientBackground>()->SetEnabled(false);
    EXPECT_EQ(camera.clearFlags, engine::CameraClearFlags::Skybox) << "the camera's own mode is back";
    EXPECT_EQ(camera.commandBufferCount(), 0);
    g.SetEnabled(true);
    EXPECT_EQ(camera.clearFlags, engine::CameraClearFlags::SolidColor);
}

TEST_F(CameraTest, AGradientWithoutKeysKeepsItsLastLookAndSaysSoOnce) {
    auto& cam = world.CreateGameObject("cam");
    cam.AddComponent<engine::Camera>();
    world.BeginBuild();
    auto& g = cam.AddComponent<GradientBackground>();
    world.EndBuild();
    world.Frame(1.0 / 60);
    auto& m = *g.gradientMaterial();
    int colors = engine::Shader::PropertyToID("_GradientColors");
    engine::LogCapture log;
    g.gradient.colorKeys.clear();
    // Three dirty frames in a row with no keys must still give a single log line, so the message
    // is tied to the condition and not to each refresh.
    for (int i = 0; i < 3; ++i) {
        g.SetDirty();
        world.Frame(1.0 / 60);
    }
    EXPECT_EQ(log.Count("no colour keys"), 1);
    EXPECT_FLOAT_EQ(m.GetFloat("_GradientColorsSize"), 2.0f) << "the defaults' two keys still show";
    EXPECT_FLOAT_EQ(m.GetColorArray(colors)[0].r, 0.9f);
}

// Three frames give two bakes, so the third frame shows that a clean gradient is left alone; the
// smaller screen then brings the total to three.
TEST_F(CameraTest, BakedModeBakesOnceAndAgainInTheSecondFrameAndOnResize) {
    auto& cam = world.CreateGameObject("cam");
    cam.AddComponent<engine::Camera>();
    world.BeginBuild();
    auto& g = cam.AddComponent<GradientBackground>();
    // Set before EndBuild so that baked mode is already chosen when the component first runs.
    g.UseBakedRenderTexture = true;
    world.EndBuild();
    // The counter is static and may already hold work from other tests, so the checks use the
    // difference from here.
    int before = engine::Graphics::executedCount();
    world.Frame(1.0 / 60);  // dirty from enabling: bake
    world.Frame(1.0 / 60);  // frame 2: the forced re-bake
    world.Frame(1.0 / 60);
    EXPECT_EQ(engine::Graphics::executedCount() - before, 2);
    ASSERT_TRUE(g.bakeTexture());
    EXPECT_EQ(g.bakeTexture()->width, 1080);
    engine::InputFrame f;
    f.screenWidth = 540;
    f.screenHeight = 960;
    engine::Input::SetFrame(f);
    world.Frame(1.0 / 60);
    EXPECT_EQ(engine::Graphics::executedCount() - before, 3);
    EXPECT_EQ(g.bakeTexture()->width, 540);
}

}  // namespace
