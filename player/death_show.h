#pragma once
// What the player sees of a death: a moment's freeze of the caught pose and a jolt of the camera, then the
// character's end told by its cause (flattened, burnt, spiked, sunk, blown up, carried off,
// falling into the sea, going down with the ground). The run is already over when this starts; it
// only draws, and it keeps the death readable until the game-over card comes up over it. Stand-ins
// play the part: of the figure, so it works also when the character itself is gone at once, and of
// the ground it dies with (the mud that holds it, the cell that crumbles under it), since the real
// ones sink out of sight at once.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <vector>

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
    // The sea's surface when no camera rig says otherwise.
    static constexpr float kSeaLevel = -0.47f;

    DeathCause cause = DeathCause::Fall;
    engine::Ref<engine::GameObject> player;  // while it still exists
    engine::Ref<engine::GameObject> figure;  // the stand-in
    glm::vec3 origin{0.0f};                  // where the character died
    glm::quat facing{1, 0, 0, 0};
    float seaLevel = kSeaLevel;
    // The ground's stand-in: the mud tile that holds the figure, or the pieces of the cell that
    // crumbles under it (a quarter each, round its centre).
    engine::Ref<engine::GameObject> ground;
    std::vector<engine::Ref<engine::GameObject>> chunks;
    // The eagle's stand-in once it has the figure: the eagle itself is gone a second after it came,
    // the stand-in climbs away slowly enough to be watched.
    engine::Ref<engine::GameObject> carrier;

    // Starts the show for a character that has just died.
    static DeathShow* Begin(PlayerController& who, DeathCause cause);

    float age() const { return age_; }
    bool splashed() const { return splashed_; }
    void Update() override;

private:
    void Pose(float t);
    void Crumble(float t);
    void FallIntoTheSea(engine::Transform& f, const glm::vec3& right, float t);
    void Afloat(engine::Transform& f, const glm::vec3& at, const glm::quat& cameDown, const glm::vec3& right, float u);
    void CarriedOff(engine::Transform& f, const glm::vec3& right, float t);
    void BlownUp(engine::Transform& f, float t);
    float age_ = 0.0f;
    bool splashed_ = false;
    glm::vec3 carriedFrom_{0.0f};
    bool grabbed_ = false;
    glm::vec3 grabbedAt_{0.0f};  // where the eagle's look had the figure when its stand-in took over
    float blastFloor_ = 0.0f;    // what the blown-up figure comes down on
};

}  // namespace hopper
