#pragma once
// The settings screen ("InSetting"): all sound on or off, an about panel, signing out of the game
// services after a confirmation, and the way back to the main menu.
#include "engine/ui.h"
#include "screens/screen_util.h"

namespace hopper {

class UIManagerSettings : public engine::Behaviour<UIManagerSettings> {
public:
    engine::Ref<engine::ui::Toggle> toggleSound;
    engine::Ref<engine::ui::Button> btnBack;
    engine::Ref<engine::ui::Button> btnAbout;
    engine::Ref<engine::GameObject> panelAbout;
    engine::Ref<engine::ui::Button> btnBackAbout;
    engine::Ref<engine::ui::Button> btnLogout;
    engine::Ref<engine::GameObject> panelLogout;
    engine::Ref<engine::ui::Button> btnYesLogout, btnNoLogout;
    // The speaker beside the switch shows the sound's state; the settings card steps aside while
    // the about or sign-out card is up, so no card lies over another.
    engine::Ref<engine::ui::Image> imageSound;
    engine::ui::SpritePtr spriteSoundOn, spriteSoundOff;
    engine::Ref<engine::GameObject> panelSettings;
    // The comfort switches: less motion, and vibration (its row only where the device can buzz).
    engine::Ref<engine::ui::Toggle> toggleReducedMotion, toggleHaptics;
    engine::Ref<engine::GameObject> rowHaptics;

    void OnValueChange();
    void OnButtonBack();
    void OnButtonAbout();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void ShowSoundState();
    void ShowCards();
    screens::ButtonHandlers buttons_;
    engine::EventHandle toggleHandle_ = 0, motionHandle_ = 0, hapticsHandle_ = 0;
};

}  // namespace hopper
