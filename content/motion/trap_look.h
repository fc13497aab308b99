#pragma once
// What a trap shows before anyone steps on it: mud that bubbles now and then, and a TNT crate whose
// fuse tip glints; while a fuse burns, the cells its blast will take glow. Only looks: no colliders,
// no random draws (the timing comes from the game clock and the bubble's place in the tile).
#include <vector>

#include "engine/game_object.h"
#include "engine/ref.h"

namespace hopper {

class TrapController;

class TrapLook : public engine::Behaviour<TrapLook> {
public:
    static constexpr const char* kBubble = "IdleBubble";
    static constexpr const char* kGlint = "FuseGlint";
    static constexpr const char* kReach = "BlastReach";

    // Shown now (tests and screenshots read these).
    int bubblesShowing() const;
    bool reachShowing() const;

    void Awake() override;
    void Update() override;

private:
    engine::Ref<TrapController> trap_;
    std::vector<engine::Ref<engine::GameObject>> bubbles_, reach_;
    engine::Ref<engine::GameObject> glint_;
};

}  // namespace hopper
