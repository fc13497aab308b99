#pragma once
// What a trap shows before anyone steps on it: mud that bubbles now and then, a TNT crate whose
// fuse tip glints (while a fuse burns, the cells its blast will take glow), and spikes whose tips
// tremble up through the plate and glint in the moments before they rise. Only looks: no colliders,
// no random draws (the timing comes from the game clock, the trap's own cycle and the bubble's place
// in the tile); the spikes' look moves their model, never the part whose volume catches a player.
#include <glm/vec3.hpp>
#include <vector>

#include "engine/game_object.h"
#include "engine/ref.h"

namespace hopper {

class TrapController;

class TrapLook : public engine::Behaviour<TrapLook> {
public:
    TrapLook() { showsOnly_ = true; }
    static constexpr const char* kBubble = "IdleBubble";
    static constexpr const char* kGlint = "FuseGlint";
    static constexpr const char* kReach = "BlastReach";

    // Shown now (tests and screenshots read these).
    int bubblesShowing() const;
    bool reachShowing() const;
    bool spikesWarning() const { return warning_; }
    // How long before the spikes rise the warning starts: a reaction and a hop (0.15 s) with room.
    static constexpr float kSpikeWarning = 0.6f;

    void Awake() override;
    void Update() override;

private:
    engine::Ref<TrapController> trap_;
    std::vector<engine::Ref<engine::GameObject>> bubbles_, reach_;
    engine::Ref<engine::GameObject> glint_;
    engine::Ref<engine::GameObject> spikeModel_;
    glm::vec3 spikeRest_{0.0f};
    bool warning_ = false;
    void WarnOfSpikes();
};

}  // namespace hopper
