#include "content/camera_content.h"

#include "camera/camera_controller.h"
#include "camera/gradient_background.h"
#include "engine/mesh.h"
#include "engine/render.h"
#include "engine/world.h"

namespace hopper::content {

namespace {
// The view: looking up the strip's diagonal from above and in front, tipped 50 degrees down.
constexpr float kPitch = 50.0f;
constexpr float kYaw = 45.0f;
// How far ahead of the spawn the view centres (the character stands in the lower part of the screen),
// and how far back along the view the camera sits: close enough that it stays ahead of the character
// along the diagonal, which the glide's speed factor relies on.
constexpr float kLead = 4.0f;
constexpr float kBack = 6.0f;
}  // namespace

void AddBackdrop(engine::Camera& camera, engine::World&) {
    auto& g = camera.gameObject().AddComponent<GradientBackground>();
    g.Reset();
    g.gradientType = GradientType::Vertical;
    g.gradient.colorKeys = {{glm::vec4(0.33f, 0.74f, 0.93f, 1.0f), 0.0f},
                            {glm::vec4(0.55f, 0.85f, 0.97f, 1.0f), 0.55f},
                            {glm::vec4(0.95f, 0.96f, 0.86f, 1.0f), 1.0f}};
}

void AddCameraRig(engine::World& world, glm::vec3 spawn) {
    glm::quat q = engine::rot::Euler(kPitch, kYaw, 0.0f);
    glm::vec3 forward = q * glm::vec3(0, 0, 1);
    glm::vec3 target = spawn + glm::vec3(kLead, 0, kLead);

    engine::GameObject& rig = world.CreateGameObject("CameraRig");
    rig.transform().SetPosition(target - forward * kBack);
    auto& ctl = rig.AddComponent<CameraController>();

    engine::GameObject& camObj = world.CreateGameObject("Main Camera", &rig.transform());
    camObj.SetTag("MainCamera");
    camObj.transform().SetLocalPosition({0, 0, 0});
    camObj.transform().SetRotation(q);
    auto& cam = camObj.AddComponent<engine::Camera>();
    cam.orthographic = true;
    // Orthographic: what is behind the camera along its view is still drawn, so the near plane
    // reaches back past the character.
    cam.nearClipPlane = -40.0f;
    cam.farClipPlane = 80.0f;
    cam.clearFlags = engine::CameraClearFlags::SolidColor;
    cam.backgroundColor = {0.33f, 0.74f, 0.93f, 1.0f};
    camObj.AddComponent<CameraShake>();
    camObj.AddComponent<DepthTexture>();
    AddBackdrop(cam, world);

    // The sea around the strip: a patch of water tiles that glides with the camera.
    engine::GameObject& waves = world.CreateGameObject("waves");
    waves.transform().SetPosition({spawn.x, -0.45f, spawn.z});
    engine::MeshPtr water = engine::ModelLibrary::Get("land_water");
    constexpr int kHalf = 11;
    constexpr float kTile = 2.0f;
    // Half a thousand tiles, made only for a world someone may see.
    for (int i = -kHalf; i <= kHalf && world.seen(); ++i)
        for (int j = -kHalf; j <= kHalf; ++j) {
            engine::GameObject& t = world.CreateGameObject("wave", &waves.transform());
            t.transform().SetLocalPosition({i * kTile, 0, j * kTile});
            t.transform().SetLocalScale({kTile, 1, kTile});
            t.AddComponent<engine::MeshFilter>().mesh = water;
            auto& mr = t.AddComponent<engine::MeshRenderer>();
            mr.castShadows = false;
            mr.renderFlags |= engine::MeshRenderer::kWater;  // the renderer rolls slow waves over the tops
        }
    ctl.waves = waves.ref();
}

}  // namespace hopper::content
