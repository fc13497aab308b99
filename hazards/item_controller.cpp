/*
 * Applies a pickup to the player by itemType, hiding it in both cases.
 */
#include "hazards/item_controller.h"

#include "flow/game_manager.h"
#include "player/player_controller.h"
#include "services/sound_manager.h"

namespace hopper {

void ItemController::OnTriggerItem(PlayerController& player) {
    switch (itemType) {
        case ItemType::ARMOR_ITEM:
            player.ActivateInvisibleMode();
            gameObject().SetActive(false);
            return;
        case ItemType::COIN_ITEM:
            if (auto* sm = SoundManager::Instance.get()) sm->PlaySound(sm->coin, true, 0.5f);
            gameObject().SetActive(false);
            // A player without a game manager still uses up the coin, sound included, but nothing
            // is counted.
            if (auto* gm = player.gameManager.get()) gm->SetCoin();
            return;
    }
}

}  // namespace hopper
