#include "camera/camera_shake.h"

#include "engine/random.h"
#include "engine/world.h"
#include "services/comfort.h"

namespace hopper {

engine::InstanceRef<CameraShake> CameraShake::instance;

void CameraShake::Awake() { instance = ref<CameraShake>(); }

void CameraShake::Update() {
    float t = engine::Time::realtimeSinceStartup();
    fakeDelta_ = t - timeAtLastFrame_;
    timeAtCurrentFrame_ = timeAtLastFrame_ = t;
}

void CameraShake::Shake(float duration, float amount) {
    CameraShake* s = instance.get();
    if (!s || !s->gameObject().activeInHierarchy()) return;
    // A player who asked for less motion is spared the jolt (it draws from the effects' own random
    // stream, so skipping it changes nothing of the run).
    if (Comfort::ReducedMotion()) return;
    s->originalPos_ = s->transform().localPosition();
    s->StopAllCoroutines();
    s->StartCoroutine(s->ShakeRoutine(duration, amount));
}

engine::Routine CameraShake::ShakeRoutine(float duration, float amount) {
    while (duration > 0) {
        transform().SetLocalPosition(originalPos_ + engine::Random::Effects().insideUnitSphere() * amount);
        duration -= fakeDelta_;
        co_await engine::NextFrame();
    }
    // Each jolt is set from originalPos_, so offsets don't add up and this ends the drift-free
    // shake.
    transform().SetLocalPosition(originalPos_);
}

}  // namespace hopper
