#include "content/motion/hop_clip.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/world.h"

namespace hopper {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr const char* kIsJump = "isJump";
constexpr const char* kIsDie = "isDie";

// Overshoots a little before settling: the splat lands with a comic wobble.
float EaseOutBack(float c) {
    const float k = 1.70158f;
    float d = c - 1.0f;
    return 1.0f + (k + 1.0f) * d * d * d + k * d * d;
}
}  // namespace

void HopClip::Start() {
    anim_ = {};
    if (auto* a = GetComponentInParent<engine::Animator>()) anim_ = a->ref<engine::Animator>();
    figure_ = {};
    if (engine::Transform* f = transform().Find(figure)) {
        figure_ = f->gameObject().ref();
        restPosition_ = f->localPosition();
        restScale_ = f->localScale();
        facing_ = written_ = f->localRotation();
    }
    rider_ = {};
    if (engine::Transform* r = rider.empty() ? nullptr : transform().Find(rider)) {
        rider_ = r->gameObject().ref();
        riderRest_ = r->localPosition();
    }
    tilted_ = false;
    pose_ = Pose::Rest;
    wasJump_ = anim_ && anim_->GetBool(kIsJump);
    moved_ = false;
    t_ = 0.0f;
    from_ = transform().position();
    lastY_ = from_.y;
    diesSeen_ = anim_ ? anim_->TriggerCount(kIsDie) : 0;
    tumble_ = 0.0f;
}

void HopClip::Update() {
    engine::GameObject* fig = figure_.get();
    if (!fig || !anim_) return;
    engine::Transform& f = fig->transform();
    // The game turns the figure toward each hop: whatever it set is the base of any tilt of ours.
    if (!tilted_ || f.localRotation() != written_) facing_ = f.localRotation();

    const float dt = engine::Time::deltaTime();
    const glm::vec3 p = transform().position();

    int dies = anim_->TriggerCount(kIsDie);
    if (dies > diesSeen_) {
        diesSeen_ = dies;
        if (pose_ != Pose::Dead) {
            pose_ = Pose::Dead;
            t_ = 0.0f;
        }
    }
    if (pose_ == Pose::Dead) {
        t_ += dt;
        PoseDead(t_ / tuning.dieDuration);
        return;
    }

    const bool jump = anim_->GetBool(kIsJump);
    if (jump && !wasJump_) {
        t_ = 0.0f;
        moved_ = false;  // from_ still holds where the player stood
    }
    wasJump_ = jump;

    // Sinking while not hopping is a fall off the board (or with the ground): tumble all the way.
    if (pose_ == Pose::Falling || (!jump && dt > 0.0f && p.y < lastY_ - 1e-4f)) {
        pose_ = Pose::Falling;
        tumble_ = std::fmod(tumble_ + tuning.fallTumble * dt, 360.0f);
        f.SetLocalPosition(restPosition_);
        f.SetLocalScale(restScale_);
        Lift(0.0f);
        Tilt(glm::angleAxis(glm::radians(tumble_), glm::vec3(1, 0, 0)));
        lastY_ = p.y;
        return;
    }
    lastY_ = p.y;

    if (!jump) {
        if (pose_ != Pose::Rest) Rest();
        from_ = p;
        return;
    }
    t_ += dt;
    // A hop moves the player from its first frame on; a bump never does.
    if (!moved_ && glm::dot(p - from_, p - from_) > 1e-8f) moved_ = true;
    if (moved_)
        PoseHop(t_ / tuning.duration);
    else
        PoseBump(t_ / tuning.bumpDuration);
}

void HopClip::Rest() {
    engine::GameObject* fig = figure_.get();
    if (!fig) return;
    engine::Transform& f = fig->transform();
    f.SetLocalPosition(restPosition_);
    f.SetLocalScale(restScale_);
    if (tilted_) f.SetLocalRotation(facing_);
    Lift(0.0f);
    tilted_ = false;
    pose_ = Pose::Rest;
}

void HopClip::Lift(float height) {
    if (engine::GameObject* r = rider_.get())
        r->transform().SetLocalPosition(riderRest_ + glm::vec3(0, height, 0));
}

void HopClip::Tilt(const glm::quat& tilt) {
    engine::Transform& f = figure_->transform();
    f.SetLocalRotation(facing_ * tilt);
    written_ = f.localRotation();  // as stored (normalised), so the next frame knows it for ours
    tilted_ = true;
}

void HopClip::PoseHop(float u) {
    if (u >= 1.0f) {
        Rest();  // landed: the figure stands as it did before the hop
        return;
    }
    pose_ = Pose::Hop;
    const float a = tuning.anticipation, l = tuning.landing, air = 1.0f - a - l;
    float stretch = 0.0f, height = 0.0f;
    if (u < a) {
        stretch = -tuning.squash * std::sin(kPi * u / a);
    } else if (u < 1.0f - l) {
        float v = (u - a) / air;
        stretch = tuning.stretch * std::sin(kPi * v);
        height = tuning.arcHeight * std::sin(kPi * v);
    } else {
        stretch = -tuning.squash * std::sin(kPi * (u - (1.0f - l)) / l);
    }
    engine::Transform& f = figure_->transform();
    if (tilted_) {
        f.SetLocalRotation(facing_);
        tilted_ = false;
    }
    f.SetLocalPosition(restPosition_ + glm::vec3(0.0f, height, 0.0f));
    Lift(height);
    const float side = 1.0f - 0.5f * stretch;  // thinner when tall, fatter when squashed
    f.SetLocalScale(restScale_ * glm::vec3(side, 1.0f + stretch, side));
}

void HopClip::PoseBump(float u) {
    if (u >= 1.0f) {
        Rest();
        return;
    }
    pose_ = Pose::Bump;
    const float s = std::sin(kPi * u);
    engine::Transform& f = figure_->transform();
    f.SetLocalPosition(restPosition_ + glm::vec3(0.0f, tuning.bumpLift * s, 0.0f));
    Lift(tuning.bumpLift * s);
    f.SetLocalScale(restScale_);
    // The figure faces the obstacle: leaning about its own x axis tips the head toward it.
    Tilt(glm::angleAxis(glm::radians(tuning.bumpLean * s), glm::vec3(1, 0, 0)));
}

void HopClip::PoseDead(float u) {
    const float c = std::clamp(u, 0.0f, 1.0f);
    const float e = EaseOutBack(c);
    engine::Transform& f = figure_->transform();
    f.SetLocalPosition(restPosition_);
    Lift(0.0f);
    const float flat = std::max(0.05f, 1.0f - tuning.dieSquash * e);
    const float wide = 1.0f + tuning.dieSpread * e;
    f.SetLocalScale(restScale_ * glm::vec3(wide, flat, wide));
    const float spin = tuning.dieSpin * (1.0f - (1.0f - c) * (1.0f - c));
    Tilt(glm::angleAxis(glm::radians(spin), glm::vec3(0, 1, 0)));
}

}  // namespace hopper
