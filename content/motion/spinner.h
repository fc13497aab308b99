#pragma once
// A constant turn about an axis (coins, the armor pickup), with an optional bob. It moves only the
// pickup's look, never the object with the trigger volume, and counts scaled game time, so it
// stands still while the game is paused.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>

#include "content/motion/motion_data.h"
#include "engine/game_object.h"
#include "engine/ref.h"

namespace hopper {

class Spinner : public engine::Behaviour<Spinner> {
public:
    Spinner() { showsOnly_ = true; }
    SpinTuning tuning;
    std::string look = "Model";     // the child that turns (lifted off the object if needed; "" = itself)
    bool phaseFromPosition = true;  // neighbours turn out of step, without a random draw

    float angle() const { return angle_; }  // degrees turned so far, in [0, 360)

    void Start() override;
    void Update() override;

private:
    void Apply();

    engine::Ref<engine::GameObject> look_;
    glm::quat restRotation_{1, 0, 0, 0};
    glm::vec3 restPosition_{0.0f};
    float angle_ = 0.0f;
    float bobPhase_ = 0.0f;  // in periods
};

}  // namespace hopper
