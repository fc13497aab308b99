#include "hazards/on_trigger.h"

#include "engine/physics.h"
#include "hazards/item_controller.h"
#include "hazards/trap_controller.h"
#include "player/player_controller.h"

namespace hopper {

void OnTrigger::Start() {
    engine::Transform* parent = transform().parent();
    if (!parent) return;
    if (isTypeTrap) {
        if (auto* t = parent->gameObject().GetComponent<TrapController>()) trap = t->ref<TrapController>();
    } else {
        if (auto* i = parent->gameObject().GetComponent<ItemController>()) item = i->ref<ItemController>();
    }
}

void OnTrigger::OnTriggerStay(engine::Collider& other) {
    if (isStay || !other.gameObject().CompareTag(tags::kPlayer)) return;
    // Only a player standing in the volume: one hopping across it takes nothing. Ice carries the
    // character across without a pause, so a glide takes the pickups of the cells it passes (a trap
    // acts on the landing, when the glide has stopped).
    auto* player = other.gameObject().GetComponent<PlayerController>();
    if (!player || !(player->isIdle || (!isTypeTrap && player->isSliding()))) return;
    if (isTypeTrap) {
        if (auto* t = trap.get()) t->OnTriggerTrap(*player);
    } else {
        if (auto* i = item.get()) i->OnTriggerItem(*player);
    }
    isStay = true;
}

}  // namespace hopper
