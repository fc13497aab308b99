#pragma once
// A pickup on a cell: a coin (one more in the run and in the profile) or armor.
#include "engine/game_object.h"

namespace hopper {

class PlayerController;

enum class ItemType { COIN_ITEM = 0, ARMOR_ITEM = 1 };

class ItemController : public engine::Behaviour<ItemController> {
public:
    ItemType itemType = ItemType::COIN_ITEM;

    // Hands the pickup to the player; a taken pickup is only hidden (it goes with its row).
    void OnTriggerItem(PlayerController& player);
};

}  // namespace hopper
