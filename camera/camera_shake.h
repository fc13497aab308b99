#pragma once
// Jolts the object it sits on for a moment (explosions). It counts real time, so a shake runs to
// its end also while the game is paused.
#include "engine/game_object.h"
#include "engine/instance.h"
#include "engine/routine.h"

namespace hopper {

class CameraShake : public engine::Behaviour<CameraShake> {
public:
    static engine::InstanceRef<CameraShake> instance;
    // Shakes the current instance's object; a shake during a shake restarts from where it is.
    static void Shake(float duration, float amount);

    void Awake() override;
    void Update() override;

private:
    engine::Routine ShakeRoutine(float duration, float amount);
    glm::vec3 originalPos_{0.0f};
    float timeAtCurrentFrame_ = 0.0f;
    float timeAtLastFrame_ = 0.0f;
    float fakeDelta_ = 0.0f;
};

}  // namespace hopper
