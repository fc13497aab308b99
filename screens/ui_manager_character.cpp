/*
 * Runs a character-picking screen on top of the shared carousel. OnEnable wires the select and
 * unlock buttons and OnDisable drops them; Start builds the row, and Update then handles the
 * pointer and repaints name, price, coins and buttons from whichever character is current.
 * Choosing stores that character and loads InMenu; unlocking keeps the player here and switches
 * the buttons itself.
 */
#include "screens/ui_manager_character.h"

#include "engine/event_log.h"
#include "engine/world.h"
#include "profile/character.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"
#include "profile/mystery_box.h"

namespace hopper {

using screens::SetShown;

void UIManagerCharacter::OnEnable() {
    buttons_.Add(btnSelect, [this] { OnSelectCharacter(); });
    buttons_.Add(btnUnlock, [this] { OnUnlockCharacter(); });
}

void UIManagerCharacter::OnDisable() {
    buttons_.RemoveAll();
}

void UIManagerCharacter::Start() {
    lockColor.a = 0.0f;
    BuildRow();
    SetShown(panelMission, false);
}

void UIManagerCharacter::Update() {
    HandlePointer();
    GlobalManager* profile = GlobalManager::Instance.get();
    if (auto* t = totalCoins.get()) t->SetText(std::to_string(profile ? profile->Coins() : 0));

    Character* info = CurrentInfo();
    if (!info) return;
    if (auto* t = characterNameText.get()) t->SetText(info->characterName);
    const bool unlocked = info->IsUnlocked();
    if (info->unlockType == UnlockType::FREE) {
        if (auto* t = priceText.get()) t->SetText("FREE");
    } else {
        SetShown(priceText, true);
        // A character with enableInfo set never shows a number: it reads "GIFT" once unlocked and
        // "?" before. Without it, a price of 250 reads "250", owned or not.
        std::string price = info->enableInfo ? (unlocked ? "GIFT" : "?") : std::to_string(info->price);
        if (auto* t = priceText.get()) t->SetText(price);
    }

    if (currentCharacter != lastCurrentCharacter) {
        if (unlocked) {
            SetShown(btnUnlock, false);
            SetShown(btnLock, false);
            SetShown(btnSelect, true);
        } else {
            SetShown(btnSelect, false);
            // With 80 coins a price of 100 shows btnLock; with exactly 100 it shows btnUnlock. An
            // enableInfo character stays locked whatever the balance, and so does everything when
            // there is no profile.
            const bool locked = !profile || profile->Coins() < info->price || info->enableInfo;
            SetShown(btnUnlock, !locked);
            SetShown(btnLock, locked);
        }
    }
}

void UIManagerCharacter::OnSelectCharacter() {
    screens::ClickSound();
    if (Character* info = CurrentInfo()) screens::StoreSelectedCharacter(*info);
    Exit();
}

void UIManagerCharacter::OnUnlockCharacter() {
    screens::ClickSound();
    Character* info = CurrentInfo();
    if (!info || !info->Unlock()) return;
    if (engine::GameObject* c = currentCharacter.get()) SetTint(*c, glm::vec4(1.0f));
    // Switched by hand, since Update touches these buttons only while the current and last
    // characters differ.
    SetShown(btnUnlock, false);
    SetShown(btnSelect, true);
    GlobalManager* profile = GlobalManager::Instance.get();
    engine::EventLog::Emit("unlock",
                           {{"name", info->characterName}, {"coins", profile ? profile->Coins() : 0}});
}

void UIManagerCharacter::Exit() {
    engine::SceneManager::LoadScene("InMenu");
}

void UIManagerCharacter::OnCompleteMission(const Mission& mission) {
    StartCoroutine(PanelMissionWaitToClose(mission.desc));
}

// Takes the text by value, as the routine outlives the Mission reference its caller was given.
engine::Routine UIManagerCharacter::PanelMissionWaitToClose(std::string desc) {
    SetShown(panelMission, true);
    screens::SetText(textMission, desc);
    co_await engine::WaitForSeconds(5.0f);
    SetShown(panelMission, false);
}

}  // namespace hopper
