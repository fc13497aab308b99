#pragma once
// The older, simpler menu ("InMenu"): the selected character standing in the middle, coins and
// scores, and buttons to the character screen, the game, the wheel and the settings (each names
// its scene in the scene set-up).
#include <array>
#include <string>

#include "engine/ui.h"
#include "screens/screen_util.h"
#include "screens/text_box.h"

namespace hopper {

class UIManagerMenu : public engine::Behaviour<UIManagerMenu> {
public:
    engine::Ref<engine::ui::Button> btnCharacter, btnPlay, btnSpin, btnSetting;
    engine::Ref<TextBox> textScore, textBestScore, textCoin;
    engine::Ref<engine::GameObject> panelSpinInfoFree;
    engine::Ref<engine::ui::Button> btnReward, btnYesSpinInfoFree, btnNoSpinInfoFree;
    engine::Ref<engine::GameObject> panelSpinInfoTime;
    engine::Ref<engine::ui::Button> btnCloseSpinInfoTime;
    engine::ui::SpritePtr spriteSpinEnable, spriteSpinDisable;
    engine::Ref<engine::ui::Text> textTimer;
    engine::Ref<engine::GameObject> panelSkipMissionInfo;
    engine::Ref<engine::GameObject> panelQuitInfo;
    engine::Ref<engine::ui::Button> btnYesQuitInfo, btnNoQuitInfo;

    // Scene set-up: the scene each of the four buttons opens.
    std::string sceneCharacter = "InCharacter";
    std::string scenePlay = "InGame";
    std::string sceneSpin = "InSpin";
    std::string sceneSetting = "InSetting";

    void OnButtonLoadScene(const std::string& scene);
    void OnUpdateData(const std::array<int, 3>& data);

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    screens::Subscriptions events_;
    screens::ButtonHandlers buttons_;
};

}  // namespace hopper
