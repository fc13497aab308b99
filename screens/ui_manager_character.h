#pragma once
// The character screen (reached from the older menu): the carousel, the current character's name
// and price, the player's coins, and the buttons to buy a character or to choose it, which returns
// to the older menu.
#include <string>

#include "engine/ui.h"
#include "screens/character_carousel.h"
#include "screens/screen_util.h"
#include "screens/text_box.h"

namespace hopper {

struct Mission;

class UIManagerCharacter : public engine::Behaviour<UIManagerCharacter, CharacterCarousel> {
public:
    engine::Ref<TextBox> characterNameText;
    engine::Ref<TextBox> totalCoins;
    engine::Ref<TextBox> priceText;
    engine::Ref<engine::ui::Button> btnSelect;
    engine::Ref<engine::ui::Button> btnUnlock;
    engine::Ref<engine::ui::Button> btnLock;
    engine::Ref<engine::GameObject> panelMission;
    engine::Ref<engine::ui::Text> textMission;

    void OnSelectCharacter();
    void OnUnlockCharacter();
    void Exit();
    void OnCompleteMission(const Mission& mission);

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    engine::Routine PanelMissionWaitToClose(std::string desc);

    screens::ButtonHandlers buttons_;
};

}  // namespace hopper
