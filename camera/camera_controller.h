#pragma once
// The camera rig: the view fits the screen width and glides along the strip's diagonal while the
// character hops; a shake jolts an object for a moment (explosions); a depth texture on request.
#include "camera/camera_shake.h"
#include "camera/camera_target.h"
#include "engine/game_object.h"
#include "engine/render.h"

namespace hopper {

// Orthographic size that shows `sceneWidth` world units across the screen, whatever its shape.
float FitOrthographicSize(float sceneWidth, int screenWidth, int screenHeight);

class CameraController : public engine::Behaviour<CameraController> {
public:
    float sceneWidth = 10.0f;
    glm::vec3 offset{0.0f};
    engine::Ref<engine::GameObject> parentPlayer;
    glm::vec3 movingDirection{1, 0, 1};
    glm::vec3 firstVector{0.0f};
    glm::vec3 currentVector{0.0f};
    float firstDistance = 0.0f;
    float currentDistance = 0.0f;
    float speedFactor = 1.0f;
    engine::Ref<engine::GameObject> waves;

    // After a death: the view glides across the strip (never along it) until `target` stands within
    // kKeepInViewReach of the middle of the screen's width, and follows it there; a death at the edge
    // is not half off-screen, and one in the middle moves nothing.
    void KeepInView(engine::Ref<engine::GameObject> target) { deathView_ = std::move(target); }
    static constexpr float kKeepInViewRate = 7.0f;    // per second: most of the way in about a third of one
    static constexpr float kKeepInViewReach = 1.5f;   // world units either side of the middle

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void FollowAcross(const engine::GameObject& target);
    engine::Camera* camera_ = nullptr;
    engine::Ref<engine::GameObject> deathView_;
    engine::Ref<engine::Component> target_;  // the component that is the camera's target
    const CameraTarget* targetView_ = nullptr;
};

class CameraAspectRatio : public engine::Behaviour<CameraAspectRatio> {
public:
    float sceneWidth = 10.0f;
    void Start() override;
    void Update() override;

private:
    engine::Camera* camera_ = nullptr;
};

class DepthTexture : public engine::Behaviour<DepthTexture> {
public:
    void Start() override;
};

}  // namespace hopper
