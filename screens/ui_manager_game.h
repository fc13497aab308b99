#pragma once
// The HUD of a run (on the object named "UI"): score and coins, the start hint, the one-time
// tutorial, the pause panel, the mystery-box announcement and the game-over panel with its
// bonus-coin offer. It keeps no state of its own: it follows the run's and the profile's events (and
// remembers the run's state they last told, so that leaving the app mid-run pauses it).
#include <functional>
#include <string>
#include <string_view>

#include "engine/game_object.h"
#include "engine/routine.h"
#include "engine/ui.h"
#include "flow/game_manager.h"
#include "screens/screen_util.h"
#include "screens/text_box.h"

namespace hopper {

struct MisteryBox;

class UIManagerGame : public engine::Behaviour<UIManagerGame> {
public:
    engine::Ref<engine::ui::Text> textScore;
    engine::Ref<engine::ui::Text> textCoin;
    engine::Ref<engine::ui::Button> btnResume;
    engine::Ref<engine::GameObject> panelInGame;
    engine::Ref<engine::GameObject> panelTutorial;
    engine::Ref<engine::GameObject> panelMysteryBox;
    engine::Ref<engine::ui::Text> textMsyteryBox;
    engine::Ref<engine::ui::Text> textRewardInfo;
    engine::Ref<engine::GameObject> panelPause;
    engine::Ref<engine::ui::Button> btnPause;
    engine::Ref<engine::ui::Button> btnBackToMenu;
    engine::Ref<engine::GameObject> panelGameOver;
    engine::Ref<TextBox> textScoreGameOver;
    engine::Ref<engine::GameObject> panelRewardGameOver;
    engine::Ref<engine::ui::Text> textCoinGameOver;
    engine::Ref<engine::ui::Button> btnContinue;
    engine::Ref<engine::ui::Button> btnReward;
    engine::Ref<engine::GameObject> panelInfoTutorial;
    engine::Ref<engine::ui::Button> btnCloseInfoTutorial;
    // On the game-over panel beside the way home: another run at once (a phone has no Space key).
    engine::Ref<engine::ui::Button> btnRetry;
    // On the game-over panel: how the run ended, in words beside a small picture; the row is hidden
    // when the run ended some other way. The picture of a cause, by its name in the run's log.
    engine::Ref<engine::GameObject> panelCauseGameOver;
    engine::Ref<engine::ui::Text> textCauseGameOver;
    engine::Ref<engine::ui::Image> imageCauseGameOver;
    std::function<engine::ui::SpritePtr(const std::string& cause)> causePicture;

    // "Hit by a truck", ... for a cause as the run's log names it ("enemy", ...); "" for another.
    static const char* CauseWords(std::string_view cause);

    // While someone's run is watched: whose it is, a way out and the speed; at its end, the offer to
    // play the same board (or to watch it again). The player's own HUD parts stay hidden meanwhile.
    engine::Ref<engine::GameObject> panelWatch;
    engine::Ref<engine::ui::Text> textWatchWho;
    engine::Ref<engine::ui::Button> btnWatchLeave;
    engine::Ref<engine::ui::Button> btnWatchSpeed1, btnWatchSpeed2, btnWatchSpeed4;
    glm::vec4 speedOn{0.16f, 0.52f, 0.14f, 1.0f}, speedOff{0.09f, 0.42f, 0.80f, 1.0f};
    // Under the game-over card when a score server is set: a link that plays this run, once the
    // server has it (the browser's share sheet or clipboard, the desktop's clipboard).
    engine::Ref<engine::ui::Button> btnShare;
    engine::Ref<engine::GameObject> panelWatchOver;
    engine::Ref<engine::ui::Text> textWatchOverWho;
    engine::Ref<TextBox> textWatchOverScore;
    engine::Ref<engine::ui::Button> btnWatchPlayBoard, btnWatchAgain, btnWatchMenu;

    void GameStateChanged(GameState state, int score, int coin);
    void UpdateScore(int score);
    void UpdateCoin(int coin);
    void OnMisteryBoxOpened(const MisteryBox& box);
    void OnButtonPauseResume();
    void OnButtonContinue();
    void OnButtonRetry();
    void OnButtonShare();
    // The tutorial card is up: the run waits behind it until a tap anywhere (or its button) closes it.
    bool tutorialShown() const { return screens::IsShown(panelInfoTutorial); }

    void Awake() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    // A player who leaves mid-run (another app, a hidden tab, a minimised window) comes back to the
    // pause panel, not to a run going on under their thumb.
    void OnApplicationPause(bool paused) override;

private:
    void CloseTutorial();
    void ShowCause(const std::string& cause);

    GameState state_ = GameState::Prepare;
    bool sharePending_ = false;  // pressed before the server had the run: shared once it has
    float sharePendingFor_ = 0.0f;
    void ShareCaption(const std::string& text);
    void ShareNow(long long id);
    void FollowShare();
    void FollowWatch();
    bool tutorialTouched_ = false;  // a finger came down on the tutorial card; it closes when lifted
    engine::Routine ShowMysteryBoxPanel(std::string desc, std::string reward);

    screens::Subscriptions events_;
    screens::ButtonHandlers buttons_;
};

}  // namespace hopper
