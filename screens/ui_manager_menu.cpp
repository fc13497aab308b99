/*
 * Drives a plain menu whose buttons mostly just load a scene. Start resets the clock, has the
 * profile load its data, hides the pop-ups and puts the selected character in the scene. Coins and
 * scores arrive only through the OnUpdateData event, while the spin button, its countdown and the
 * free-spin offer are worked out afresh each frame from the time, ad and profile managers.
 */
#include "screens/ui_manager_menu.h"

#include "engine/input.h"
#include "engine/world.h"
#include "profile/global_manager.h"
#include "profile/time_manager.h"
#include "services/ad_manager.h"

namespace hopper {

using screens::SetShown;

void UIManagerMenu::OnEnable() {
    events_.Add(GlobalManager::OnUpdateData, [this](const std::array<int, 3>& d) { OnUpdateData(d); });
    // The scene set-up's wiring of the four buttons.
    buttons_.Add(btnCharacter, [this] { OnButtonLoadScene(sceneCharacter); });
    // The scene name is read at the click, not here, so a name the scene set-up assigns after this
    // still counts.
    buttons_.Add(btnPlay, [this] { OnButtonLoadScene(scenePlay); });
    // The wheel opens only with a spin token in hand; otherwise the wait is explained.
    buttons_.Add(btnSpin, [this] {
        TimeManager* tm = TimeManager::Instance.get();
        if (tm && tm->LifeAmount() > 0) {
            OnButtonLoadScene(sceneSpin);
        } else {
            screens::ClickSound();
            SetShown(panelSpinInfoTime, true);
        }
    });
    buttons_.Add(btnSetting, [this] { OnButtonLoadScene(sceneSetting); });
}

void UIManagerMenu::OnDisable() {
    events_.RemoveAll();
    buttons_.RemoveAll();
}

void UIManagerMenu::Start() {
    // A run left while paused leaves the scale at 0, which would otherwise carry over into this
    // menu.
    engine::Time::SetTimeScale(1.0f);
    GlobalManager* profile = GlobalManager::Instance.get();
    if (profile) profile->OnLoadData();
    SetShown(btnReward, false);
    SetShown(panelSpinInfoTime, false);
    SetShown(panelSpinInfoFree, false);
    SetShown(panelQuitInfo, false);
    SetShown(panelSkipMissionInfo, false);
    // Clears out any character already tagged "Player" before the selected one is placed at the
    // origin, unrotated. With no profile or no selected prefab, nobody stands there.
    if (engine::GameObject* old = engine::FindWithTag("Player")) engine::Destroy(*old);
    if (profile)
        if (engine::Prefab selected = profile->currentCharacterSelected())
            engine::Instantiate(*selected, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
}

void UIManagerMenu::Update() {
    if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) SetShown(panelQuitInfo, true);
    TimeManager* tm = TimeManager::Instance.get();
    if (!tm) return;
    const bool noToken = tm->LifeAmount() <= 0;
    if (auto* b = btnSpin.get())
        if (auto* img = b->GetComponent<engine::ui::Image>())
            img->sprite = noToken ? spriteSpinDisable : spriteSpinEnable;
    SetShown(textTimer, noToken);
    // The video's free spin is offered as on the main menu: once, and only with the ads up.
    AdManager* ads = AdManager::Instance.get();
    GlobalManager* profile = GlobalManager::Instance.get();
    // Every condition must hold: no spin token, ads initialized, and a profile whose free spin is
    // still untaken. One token is enough to hide the offer again.
    SetShown(btnReward, noToken && ads && ads->initialized && profile && !profile->isFreeSpinTaken);
    screens::SetText(textTimer, tm->timerText);
}

void UIManagerMenu::OnButtonLoadScene(const std::string& scene) {
    screens::ClickSound();
    engine::SceneManager::LoadScene(scene);
}

// The order is fixed by the sender: {120, 8, 45} means 120 coins, a last score of 8 and a best of
// 45.
void UIManagerMenu::OnUpdateData(const std::array<int, 3>& data) {
    if (auto* t = textScore.get()) t->SetText(std::to_string(data[1]));
    if (auto* t = textBestScore.get()) t->SetText(std::to_string(data[2]));
    if (auto* t = textCoin.get()) t->SetText(std::to_string(data[0]));
}

}  // namespace hopper
