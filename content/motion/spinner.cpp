/*
 * Turns an object's look and bobs it on a sine wave. Start finds the look and stores its rest
 * pose, Update advances the angle and phase, and Apply builds the pose from that rest pose, so
 * rounding does not pile up.
 */
#include "content/motion/spinner.h"

#include <cmath>
#include <glm/geometric.hpp>

#include "content/motion/look.h"
#include "engine/world.h"

namespace hopper {

namespace {
constexpr float kTwoPi = 6.28318530718f;
float Fract(float v) {
    return v - std::floor(v);
}
}  // namespace

void Spinner::Start() {
    look_ = {};
    engine::Transform* t = motion::FindOrLiftLook(gameObject(), look);
    if (!t) return;
    look_ = t->gameObject().ref();
    restRotation_ = t->localRotation();
    restPosition_ = t->localPosition();
    angle_ = 0.0f;
    bobPhase_ = 0.0f;
    // At x 1, z 1 the phase is 0.98, so the turn starts at 352.8 degrees.
    if (phaseFromPosition) {
        glm::vec3 p = transform().position();
        float phase = Fract(p.x * 0.37f + p.z * 0.61f);
        angle_ = 360.0f * phase;
        bobPhase_ = phase;
    }
    Apply();
}

void Spinner::Update() {
    if (!look_ || !motion::Shown(*this)) return;  // a turn no one sees need not be counted
    const float dt = engine::Time::deltaTime();
    if (dt <= 0.0f) return;
    angle_ = std::fmod(angle_ + tuning.degreesPerSecond * dt, 360.0f);
    // fmod keeps the sign, so a backward turn needs this to stay within 0 to 360.
    if (angle_ < 0.0f) angle_ += 360.0f;
    bobPhase_ = Fract(bobPhase_ + dt / tuning.bobPeriod);
    Apply();
}

void Spinner::Apply() {
    if (!motion::Shown(*this)) return;
    engine::Transform& t = look_->transform();
    // Multiplied on the right, so the axis is taken in the look's own rest frame.
    t.SetLocalRotation(restRotation_ * glm::angleAxis(glm::radians(angle_), glm::normalize(tuning.axis)));
    if (tuning.bobHeight > 0.0f)
        t.SetLocalPosition(restPosition_ +
                           glm::vec3(0.0f, tuning.bobHeight * std::sin(kTwoPi * bobPhase_), 0.0f));
}

}  // namespace hopper
