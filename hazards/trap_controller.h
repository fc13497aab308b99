#pragma once
// The trap of a tile: spikes that rise and fall, mud that swallows a player who lingers, a TNT
// charge with a fuse, lava, and a tile that turns the controls around once.
//
// Geometry: the object that carries the controller sits 0.05 below the ground (its tile's box still
// reaches up to y = 0). So the rays it casts start inside its own box, which rays never report:
// the catch ray rising 1.0 reaches the bottom of a player standing on the tile, and the blast rays
// along +x and +z run through the neighbouring cells' boxes instead of grazing their top faces.
#include <functional>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "engine/animation.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "player/trap_target.h"

namespace hopper {

class PlayerController;

enum class TrapType {
    TRAP_NONE = 0,
    TRAP_SPIKE = 1,
    TRAP_MUD = 2,
    TRAP_TNT = 3,
    TRAP_LAVA = 4,
    TRAP_INVERSE = 5
};

// "spike", "mud", ... as the run's event log writes them ("none" for anything else).
const char* TrapTypeName(TrapType t);
// Kills the player the moment it acts (no way out): such a trap never belongs on the safe path.
bool KillsAtOnce(TrapType t);

class TrapController : public engine::Behaviour<TrapController>, public TrapTarget {
public:
    static constexpr const char* kSpikeName = "spike";  // the moving part of a spike trap

    TrapType trapType = TrapType::TRAP_NONE;
    engine::Ref<engine::GameObject> spike;  // found as the child "spike" when created
    float spikeMovingSpeed = 0.0f;          // seconds of one rise (and of one descent), drawn at start
    float minSpikeMovingTime = 0.1f;
    float maxSpikeMovingTime = 0.1f;
    float mudMovingSpeed = 0.0f;  // seconds of the sink
    float tntTimeExplode = 1.0f;  // the fuse, seconds
    engine::Prefab hitEffect = nullptr;  // the burst thrown above the spikes that caught the character
    std::function<void(const glm::vec3&)> blastEffect;  // throws the blast where the TNT goes off
    std::vector<glm::vec3> directions{glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)};
    bool isInverseActive = false;  // this inverse tile is spent

    // A TNT fuse is burning down (what the trap's look shows as the blast's reach).
    bool fuseBurning() const { return fuseBurning_; }
    // Seconds of game time until the spikes start to rise, while they wait down (what the trap's look
    // warns of); 0 or less once the moment has come, while they move or stand up, and on other traps.
    float spikeRiseIn() const;
    // The spikes that caught someone stay up: the death is read with them in view.
    bool spikeHeldUp() const { return spikeHeldUp_; }

    // The camera jolt of a blast (the scene's camera shake; tests listen here).
    static void (*shakeCamera)(float duration, float amount);

    void OnTriggerTrap(PlayerController& player) override;
    void StartActivity();

    engine::Routine SpikeRandomStart();
    engine::Routine MoveThorn();
    engine::Routine TNTExplode(engine::Ref<PlayerController> player);
    engine::Routine MoveGroundMud(engine::Ref<PlayerController> player);

    void Awake() override;
    void Start() override;

private:
    bool fuseBurning_ = false;
    bool spikeWaiting_ = false;  // down (or before the first rise), until spikeRiseAt_
    bool spikeHeldUp_ = false;
    float spikeRiseAt_ = 0.0f;   // game time
    // The wait before the next rise, remembered for the look; it changes nothing of when they rise.
    engine::WaitForSeconds WaitToRise(float seconds);
    void SetTrigger();
    void EmitFired() const;
};

}  // namespace hopper
