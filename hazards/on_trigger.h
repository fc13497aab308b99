#pragma once
// A trigger relay: a trigger volume, the direct child of a trap or a pickup, that hands a player
// standing in it (or, for a pickup, gliding through it) to its parent's TrapController or
// ItemController. It fires once, ever.
#include "engine/game_object.h"
#include "engine/ref.h"

namespace hopper {

class TrapController;
class ItemController;

class OnTrigger : public engine::Behaviour<OnTrigger> {
public:
    bool isTypeTrap = true;  // relays to a trap, else to a pickup
    engine::Ref<TrapController> trap;
    engine::Ref<ItemController> item;
    bool isStay = false;  // has fired

    void Start() override;
    void OnTriggerStay(engine::Collider& other) override;
};

}  // namespace hopper
