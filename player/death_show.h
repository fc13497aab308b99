#pragma once
// What the player sees of a death: a moment's freeze of the caught pose and a jolt of the camera, then the
// character's end told by its cause (flattened, burnt, spiked, sunk, blown up, carried off,
// falling). The run is already over when this starts; it only draws. A stand-in of the figure
// plays the part, so it works also when the character itself is gone at once.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/game_object.h"
#include "engine/ref.h"
#include "player/player_controller.h"

namespace hopper {

class DeathShow : public engine::Behaviour<DeathShow> {
public:
    static constexpr const char* kName = "DeathShow";
    static constexpr float kHitStop = 0.08f;  // seconds the caught pose holds before the show plays
    static constexpr float kShakeTime = 0.25f;
    static constexpr float kShakeAmount = 0.12f;
    static constexpr float kGrab = 0.2f;  // the eagle's talons close (the character goes then)

    DeathCause cause = DeathCause::Fall;
    engine::Ref<engine::GameObject> player;  // while it still exists
    engine::Ref<engine::GameObject> figure;  // the stand-in
    glm::vec3 origin{0.0f};                  // where the character died
    glm::quat facing{1, 0, 0, 0};

    // Starts the show for a character that has just died.
    static DeathShow* Begin(PlayerController& who, DeathCause cause);

    float age() const { return age_; }
    void Update() override;

private:
    void Pose(float t);
    float age_ = 0.0f;
    glm::vec3 carriedFrom_{0.0f};
};

}  // namespace hopper
