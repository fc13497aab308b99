/*
 * Plays a trap's reaction to its Animator trigger, either as a one-shot bounce, wobble or pulse or
 * as a burning fuse. Start stores the trigger counter and the look's rest pose and tint. Update
 * compares the counter with the last value seen, then runs the one-shot clock or hands over to
 * Fuse. Poses are computed from the rest values, and Rest restores them at the end.
 */
#include "content/motion/trigger_clip.h"

#include <algorithm>
#include <cmath>

#include "content/motion/look.h"
#include "content/motion/particle_burst.h"
#include "engine/mesh.h"
#include "engine/world.h"
#include "services/comfort.h"

namespace hopper {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr const char* kTrigger = "Trigger";
// The game fires a burning fuse's trigger every frame; a gap longer than this means it went out.
constexpr float kFuseGap = 0.15f;
}  // namespace

void TriggerClip::Start() {
    anim_ = {};
    fired_ = nullptr;
    if (auto* a = GetComponentInParent<engine::Animator>()) {
        anim_ = a->ref<engine::Animator>();
        fired_ = &a->TriggerCounter(kTrigger);
    }
    // Starting from the current count keeps triggers fired before Start from playing late.
    seen_ = fired_ ? *fired_ : 0;
    look_ = {};
    tint_ = {};
    engine::Transform* t = motion::FindOrLiftLook(gameObject(), look);
    if (!t) return;
    look_ = t->gameObject().ref();
    restPosition_ = t->localPosition();
    restScale_ = t->localScale();
    if (auto* r = t->gameObject().GetComponent<engine::MeshRenderer>()) {
        tint_ = r->ref<engine::MeshRenderer>();
        restTint_ = r->sharedMaterial ? r->sharedMaterial->color() : glm::vec4(1.0f);
    }
    if (tuning.style == TriggerStyle::Fuse && gameObject().world()) {
        // A spark already under the look is reused, so a second Start does not add another.
        engine::Transform* s = t->Find(kSpark);
        if (!s) {
            engine::GameObject& spark = gameObject().world()->CreateGameObject(kSpark, t);
            spark.transform().SetLocalPosition(tuning.fuseTip);
            engine::MeshPtr mesh = engine::ModelLibrary::Get(tuning.sparkModel);
            motion::ShowMesh(spark, mesh ? mesh : motion::PlainBox(0.08f, {1.0f, 0.85f, 0.3f, 1.0f}), false);
            s = &spark.transform();
        }
        spark_ = s->gameObject().ref();
        sparkScale_ = s->localScale();
        s->gameObject().SetActive(false);
    }
}

void TriggerClip::Update() {
    if (!anim_ || !look_) return;
    const float dt = engine::Time::deltaTime();
    const int n = *fired_;
    // Several triggers between two updates count as one reaction.
    const bool fired = n > seen_;
    seen_ = n;

    if (tuning.style == TriggerStyle::Fuse) {
        Fuse(fired, dt);
        return;
    }
    // A trigger during a reaction restarts it from the beginning.
    if (fired) {
        t_ = 0.0f;
        ++reactions_;
        if (tuning.style == TriggerStyle::Wobble && !bubbles.empty() && gameObject().world()) {
            // The bubbles hang off the trap, not the wobbling look, and go once they have popped.
            engine::GameObject& b = gameObject().world()->CreateGameObject(kBubbles, &transform());
            auto& burst = b.AddComponent<ParticleBurst>();
            burst.emitters = bubbles;
            burst.destroyWhenDone = true;
        }
    }
    // A negative clock means idle; Rest sets it to -1.
    if (t_ < 0.0f) return;
    t_ += dt;
    const float u = t_ / tuning.duration;
    // Checked before visibility, so a reaction ends on time even when no one sees it.
    if (u >= 1.0f) {
        Rest();
        return;
    }
    if (!motion::Shown(*this)) return;
    engine::Transform& t = look_->transform();
    // Runs from 0 to 1 at half time and back to 0, so the motion joins the rest pose at both ends.
    const float s = std::sin(kPi * u);
    switch (tuning.style) {
        case TriggerStyle::Bounce: {
            // Up and stretched on the way out, squashed as it comes down.
            float st = 1.5f * tuning.amount * std::sin(2.0f * kPi * u);
            // With amount 0.2 the height scale is 1.3 and the width 0.85 at a quarter of the time,
            // then 0.7 and 1.15 at three quarters.
            t.SetLocalPosition(restPosition_ + glm::vec3(0.0f, tuning.amount * s, 0.0f));
            t.SetLocalScale(restScale_ * glm::vec3(1.0f - 0.5f * st, 1.0f + st, 1.0f - 0.5f * st));
            break;
        }
        case TriggerStyle::Wobble: {
            // The decay leaves about 5 percent of the swing at the end, so the return to rest
            // hardly shows.
            float w = tuning.amount * std::exp(-3.0f * u) * std::sin(2.0f * kPi * tuning.frequency * t_);
            t.SetLocalScale(restScale_ * glm::vec3(1.0f + w, 1.0f - w, 1.0f + w));
            break;
        }
        case TriggerStyle::Pulse: {
            t.SetLocalScale(restScale_ * glm::vec3(1.0f + tuning.amount * s, 1.0f, 1.0f + tuning.amount * s));
            if (tint_) tint_->material().SetColor("_Color", restTint_ + (tuning.flash - restTint_) * s);
            break;
        }
        case TriggerStyle::Fuse:
            break;
    }
}

// Keeps the fuse alive while triggers keep coming. The first one starts the burn from zero, later
// ones reset the gap timer, and a gap over kFuseGap puts it out.
void TriggerClip::Fuse(bool fired, float dt) {
    if (fired) {
        sinceFire_ = 0.0f;
        if (!burning_) {
            burning_ = true;
            burn_ = 0.0f;
            blink_ = 0.0f;
            ++reactions_;
        }
    } else {
        sinceFire_ += dt;
    }
    if (!burning_) return;
    if (sinceFire_ > kFuseGap) {
        Rest();
        return;
    }
    burn_ += dt;
    const float k = std::clamp(burn_ / tuning.fuseTime, 0.0f, 1.0f);
    // Blinks per second: from 2 to 10, halfway through the fuse gives 6. The phase is added up
    // frame by frame so that a changing rate does not make it jump.
    const float rate = tuning.blinkStart + (tuning.blinkEnd - tuning.blinkStart) * k;
    blink_ = std::fmod(blink_ + rate * dt, 1.0f);
    // With reduced motion the spark burns steadily and the crate only swells: no flashing light.
    const bool calm = Comfort::ReducedMotion();
    const bool lit = calm || blink_ < 0.5f;
    if (engine::GameObject* s = spark_.get()) {
        s->SetActive(lit);
        if (motion::Shown(*this)) s->transform().SetLocalScale(sparkScale_ * (1.0f + tuning.sparkSwell * k));
    }
    if (!motion::Shown(*this)) return;
    // The crate throbs with the blink and swells as the fuse runs down.
    const float beat = calm ? 1.0f : 0.7f + 0.3f * std::sin(2.0f * kPi * blink_);
    // At full burn with swell 0.2, the beat runs from 0.4 to 1 and the scale from 1.08 to 1.2.
    const float throb = 1.0f + tuning.swell * k * beat;
    look_->transform().SetLocalScale(restScale_ * throb);
}

// Ends both kinds of reaction. The trigger count is left alone, so old triggers do not replay, and
// the tint is restored for Pulse, the one style that changes it.
void TriggerClip::Rest() {
    t_ = -1.0f;
    burning_ = false;
    if (engine::GameObject* l = look_.get()) {
        l->transform().SetLocalPosition(restPosition_);
        l->transform().SetLocalScale(restScale_);
    }
    if (tint_ && tuning.style == TriggerStyle::Pulse) tint_->material().SetColor("_Color", restTint_);
    if (engine::GameObject* s = spark_.get()) {
        s->SetActive(false);
        s->transform().SetLocalScale(sparkScale_);
    }
}

}  // namespace hopper
