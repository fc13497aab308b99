#pragma once
// What the landing check calls on the ground under the player's feet when that ground is a trap
// ("Trap" or "Inverse" tag). The trap component derives from this; the player finds it on the
// ground object or its nearest ancestor that has one.
namespace hopper {

class PlayerController;

class TrapTarget {
public:
    virtual ~TrapTarget() = default;
    virtual void OnTriggerTrap(PlayerController& player) = 0;
};

}  // namespace hopper
