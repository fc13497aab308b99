/*
 * Fits the view to the scene's width and moves the rig. Awake finds the target, Start measures the
 * starting gap to its object, and Update sets the glide's speed by comparing the present gap with
 * that one. Both the glide and the sideways pull give the waves the rig's own step, so the two
 * keep their spacing.
 */
#include "camera/camera_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/input.h"
#include "engine/world.h"

namespace hopper {

// Orthographic size is half the view's height: 10 units across a 1000 by 2000 screen give 10 /
// 1000 * 0.5 * 2000 = 10. A width of zero or less yields 5 instead of a division by zero.
float FitOrthographicSize(float sceneWidth, int w, int h) {
    if (w <= 0) return 5.0f;
    return sceneWidth / static_cast<float>(w) * 0.5f * static_cast<float>(h);
}

namespace {
// Squared length of v projected on the diagonal (1, 0, 1): (dx + dz)^2 / 2.
float DiagonalDistance(const glm::vec3& v, const glm::vec3& dir) {
    float d = glm::dot(v, dir);
    float len2 = glm::dot(dir, dir);
    return len2 > 0 ? d * d / len2 : 0.0f;
}
}  // namespace

void CameraController::Awake() {
    if (auto* t = engine::FindObjectOfType<CameraTarget>())
        if (auto* c = dynamic_cast<engine::Component*>(t)) {
            // The raw targetView_ can't tell when its object is gone, so Update tests target_
            // before using it.
            target_ = c->ref<engine::Component>();
            targetView_ = t;
            parentPlayer = c->gameObject().ref();
        }
}

void CameraController::Start() {
    // The camera may sit on a child (so a shake can jolt it without fighting the glide).
    camera_ = GetComponentInChildren<engine::Camera>();
    if (auto* p = parentPlayer.get()) firstVector = p->transform().position() - transform().position();
    movingDirection = {1, 0, 1};
    firstDistance = DiagonalDistance(firstVector, movingDirection);
}

void CameraController::Update() {
    if (camera_) camera_->orthographicSize = FitOrthographicSize(sceneWidth, engine::Screen::width(), engine::Screen::height());
    // Runs before the player check, so the pull goes on when the player's object no longer exists.
    if (const engine::GameObject* t = deathView_.get()) FollowAcross(*t);
    engine::GameObject* p = parentPlayer.get();
    if (!p || !target_) return;
    currentVector = p->transform().position() - transform().position();
    currentDistance = DiagonalDistance(currentVector, movingDirection);
    // Both distances are squared: a gap twice the first gives a quarter of the speed, half of it
    // four times.
    speedFactor = currentDistance > 0 ? firstDistance / currentDistance : 1.0f;
    if (!targetView_->CameraMoves()) return;
    glm::vec3 step = (movingDirection + offset) * speedFactor * engine::Time::deltaTime();
    transform().SetPosition(transform().position() + step);
    if (auto* w = waves.get()) w->transform().SetPosition(w->transform().position() + step);
}

void CameraController::FollowAcross(const engine::GameObject& target) {
    // The screen's width runs along the camera's right, which lies flat on the board.
    const glm::vec3 r = camera_ ? camera_->transform().right() : glm::vec3(1, 0, 0);
    const glm::vec3 across = glm::length(glm::vec3(r.x, 0, r.z)) > 1e-4f ? glm::normalize(glm::vec3(r.x, 0, r.z))
                                                                          : glm::vec3(1, 0, 0);
    const float at = glm::dot(target.transform().position() - transform().position(), across);
    // The excess beyond the reach: 2.5 gives 1.0, while 1.0 gives 0 and no movement.
    const float off = at - std::clamp(at, -kKeepInViewReach, kKeepInViewReach);
    // The exponential makes the pull independent of frame rate; a 1/60 s frame closes about 11% of
    // the excess.
    const float k = 1.0f - std::exp(-kKeepInViewRate * engine::Time::deltaTime());
    const glm::vec3 step = across * (off * k);
    transform().SetPosition(transform().position() + step);
    if (auto* w = waves.get()) w->transform().SetPosition(w->transform().position() + step);
}

void CameraAspectRatio::Start() { camera_ = GetComponent<engine::Camera>(); }

void CameraAspectRatio::Update() {
    if (camera_) camera_->orthographicSize = FitOrthographicSize(sceneWidth, engine::Screen::width(), engine::Screen::height());
}

void DepthTexture::Start() {
    if (auto* cam = GetComponent<engine::Camera>()) cam->depthTextureMode = engine::DepthTextureMode::Depth;
}

}  // namespace hopper
