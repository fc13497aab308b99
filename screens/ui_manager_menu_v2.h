#pragma once
// The main menu ("InMenuV2"): the character carousel with the current character's name, price and
// its play or unlock button; coins, last and best score; the spin button with its countdown and the
// free-spin offer; leaderboard, achievements and settings; the mystery-box information panel and
// announcement; the splash of the first visit; the exit panel on Escape; and, once, the notice that
// part of the saved progress could not be read.
#include <array>
#include <string>

#include "engine/ui.h"
#include "screens/character_carousel.h"
#include "screens/screen_util.h"
#include "screens/text_box.h"

namespace hopper {

struct MisteryBox;

class UIManagerMenuV2 : public engine::Behaviour<UIManagerMenuV2, CharacterCarousel> {
public:
    engine::Ref<TextBox> characterNameText;
    engine::Ref<TextBox> priceText;
    engine::Ref<engine::ui::Button> btnSelect;
    engine::Ref<engine::ui::Button> btnUnlock;
    engine::Ref<engine::ui::Button> btnLock;
    engine::Ref<engine::ui::Button> btnInfo;
    engine::Ref<engine::GameObject> panelInfoMisteryBox;
    engine::Ref<TextBox> infoCharacterName;
    engine::Ref<engine::ui::Text> infoMisteryDesc;
    engine::Ref<engine::ui::Button> btnInfoClose;
    engine::Ref<engine::GameObject> panelSplash;
    engine::Ref<engine::ui::Button> btnLeaderboard, btnAchievement, btnRating, btnSetting;
    engine::Ref<engine::ui::Button> btnNext, btnPrev;
    engine::Ref<TextBox> textCoin, textScore, textBestScore;
    engine::Ref<engine::ui::Button> btnSpin;
    engine::ui::SpritePtr spriteSpinEnable, spriteSpinDisable;
    engine::Ref<engine::ui::Text> textTimer;
    engine::Ref<engine::ui::Button> btnReward;
    engine::Ref<engine::GameObject> panelSpinInfoFree;
    engine::Ref<engine::ui::Button> btnYesSpinInfoFree, btnNoSpinInfoFree;
    engine::Ref<engine::GameObject> panelSpinInfoTime;
    engine::Ref<engine::ui::Button> btnCloseSpinInfoTime;
    engine::Ref<engine::GameObject> panelMission;
    engine::Ref<engine::ui::Text> textMission, textRewardInfo;
    engine::Ref<engine::GameObject> panelExit;
    engine::Ref<engine::ui::Button> btnYesExit, btnNoExit;
    // The notice that part of the saved progress could not be read (shown once).
    engine::Ref<engine::GameObject> panelProgressUnreadable;
    engine::Ref<engine::ui::Button> btnCloseProgressUnreadable;
    // Today's board, the same for every player on a UTC day: the time left until the next one and
    // the player's best and rank on it. The day it offers turns at midnight (UTC) while it is open.
    engine::Ref<engine::ui::Button> btnToday;
    engine::Ref<engine::ui::Text> textTodayTime, textTodayBest;

    // Main menu only: the figure the next and previous buttons step from, and whether they are armed.
    int indexSelectNexPrev = 0;
    bool isReadyClickNexPrev = true;

    void OnButtonLoadScene(const std::string& scene);
    void OnUpdateData(const std::array<int, 3>& data);
    void OnUpdateData();
    void OnMisteryBoxOpened(const MisteryBox& mistery);
    void OnSelectCharacter();
    void OnUnlockCharacter();
    void LoadInfoMisteryBox();
    void Play();
    void OnPlayToday();
    void OnButtonSwipeCharacter(bool isRight);

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

protected:
    void OnNearestCandidate(int index) override { indexSelectNexPrev = index; }
    void OnSnapEnded() override { isReadyClickNexPrev = true; }

private:
    engine::Routine SplashScreen();
    engine::Routine PanelMisteryBoxOpened(std::string desc, std::string reward);

    void ShowToday();

    screens::Subscriptions events_;
    screens::ButtonHandlers buttons_;
    std::string todayBoard_;  // the day the TODAY button reads for
    int todayVersion_ = -1;   // the boards' answer it last read
    float todayRead_ = 0.0f;  // real seconds since it read the player's standing
};

}  // namespace hopper
