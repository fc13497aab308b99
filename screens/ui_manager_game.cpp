#include "screens/ui_manager_game.h"

#include <cctype>
#include <utility>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/world.h"
#include "flow/watching.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"
#include "profile/mystery_box.h"
#include "services/ad_manager.h"
#include "services/local_game_services.h"
#include "services/sharing.h"

namespace hopper {

using screens::SetShown;

namespace {

// "ANN'S RUN"; a name ending in s takes the apostrophe alone; the player's own is "YOUR RUN".
std::string WhoseRun(const WatchedRun& run) {
    if (run.yours) return "YOUR RUN";
    std::string name;
    for (char c : run.player) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.empty()) return "A RUN";
    return name + (name.back() == 'S' ? "' RUN" : "'S RUN");
}

}  // namespace

void UIManagerGame::Awake() {
    SetShown(panelPause, false);
    SetShown(panelGameOver, false);
    SetShown(panelMysteryBox, false);
    SetShown(panelWatchOver, false);
    SetShown(btnShare, false);
    // Someone's run is watched: whose it is, the way out and the speed, no start hint.
    const WatchedRun* watched = Watching::Current();
    SetShown(panelWatch, watched != nullptr);
    if (watched) {
        SetShown(panelTutorial, false);
        screens::SetText(textWatchWho, WhoseRun(*watched));
    }
    // A watched run is not the player's first: it plays what was recorded, never behind a card.
    const GameManager* gm = GameManager::Instance.get();
    const bool tutorial = !Crypto::HasKey(Helper::Const::KEY_TUTORIAL()) && !(gm && gm->replaying());
    SetShown(panelInfoTutorial, tutorial);
    // The start hint comes once the card is gone: one thing to read at a time.
    if (tutorial) SetShown(panelTutorial, false);
    // A finished bonus-coin video closes the offer on this HUD.
    AdManager::hideRewardGameOver = [](engine::GameObject& ui) {
        if (auto* hud = ui.GetComponent<UIManagerGame>()) SetShown(hud->panelRewardGameOver, false);
    };
}

void UIManagerGame::OnEnable() {
    events_.Add(GameManager::OnGameStateChanged,
                [this](GameState s, int score, int coin) { GameStateChanged(s, score, coin); });
    events_.Add(GameManager::OnUpdateScore, [this](int score) { UpdateScore(score); });
    events_.Add(GameManager::OnUpdateCoin, [this](int coin) { UpdateCoin(coin); });
    events_.Add(GlobalManager::OnMisteryBoxOpened,
                [this](const MisteryBox& box) { OnMisteryBoxOpened(box); });

    buttons_.Add(btnPause, [this] { OnButtonPauseResume(); });
    buttons_.Add(btnResume, [this] { OnButtonPauseResume(); });
    buttons_.Add(btnBackToMenu, [this] { OnButtonContinue(); });
    buttons_.Add(btnContinue, [this] { OnButtonContinue(); });
    buttons_.Add(btnRetry, [this] { OnButtonRetry(); });
    buttons_.Add(btnReward, [] {
        screens::ClickSound();
        if (auto* ads = AdManager::Instance.get()) ads->RequestReward("BonusCoin");
    });
    // Closed by the frame step once no finger is left: a lifting finger that the browser still
    // reports this frame must meet the card, not an open board.
    buttons_.Add(btnCloseInfoTutorial, [this] { tutorialTouched_ = true; });
    buttons_.Add(btnShare, [this] { OnButtonShare(); });
    buttons_.Add(btnWatchLeave, [] {
        screens::ClickSound();
        Watching::Leave();
    });
    buttons_.Add(btnWatchMenu, [] {
        screens::ClickSound();
        Watching::Leave();
    });
    buttons_.Add(btnWatchAgain, [] {
        screens::ClickSound();
        Watching::Again();
    });
    buttons_.Add(btnWatchPlayBoard, [] {
        screens::ClickSound();
        Watching::PlayTheBoard();
    });
    for (const auto& choice : {std::pair{btnWatchSpeed1, 1}, std::pair{btnWatchSpeed2, 2}, std::pair{btnWatchSpeed4, 4}}) {
        const int speed = choice.second;
        buttons_.Add(choice.first, [speed] {
            screens::ClickSound();
            Watching::SetSpeed(speed);
        });
    }
}

// The handlers capture this object, so they must be gone before it is; adding them in OnEnable and
// dropping them here also keeps a re-enabled HUD from reacting twice.
void UIManagerGame::OnDisable() {
    events_.RemoveAll();
    buttons_.RemoveAll();
}

void UIManagerGame::CloseTutorial() {
    tutorialTouched_ = false;
    if (!tutorialShown()) return;
    screens::ClickSound();
    screens::TogglePanel(panelInfoTutorial);
    // Stored at once: the next run's HUD starts without the tutorial.
    Crypto::SetBool(Helper::Const::KEY_TUTORIAL(), true);
    if (state_ == GameState::Prepare) SetShown(panelTutorial, true);
}

// While the card is up its veil takes every touch, so none reaches the character; the card closes
// once the finger that touched it lifts, and only the next tap hops. Any finger counts: a phone's,
// the mouse, an arrow key.
void UIManagerGame::Update() {
    FollowShare();
    FollowWatch();
    if (!tutorialShown()) return;
    // A finger reported as lifting still counts: the card goes in the first frame with none at all.
    const bool down = engine::Input::GetPointer() || !engine::Input::touches().empty();
    if (engine::Input::GetPointerDown()) tutorialTouched_ = true;
    for (const engine::Touch& t : engine::Input::touches())
        if (t.phase == engine::TouchPhase::Began) tutorialTouched_ = true;
    if (tutorialTouched_ && !down) CloseTutorial();
}

void UIManagerGame::FollowShare() {
    if (!sharePending_) return;
    LocalGameServices* gs = LocalGameServices::Installed();
    if (gs && gs->LastSentRefused()) {
        sharePending_ = false;
        ShareCaption("NOT VERIFIED");
    } else if (const long long id = gs ? gs->LastSentId() : 0) {
        sharePending_ = false;
        ShareNow(id);
    } else if ((sharePendingFor_ += engine::Time::unscaledDeltaTime()) > 4.0f) {
        // Offline, or a slow server: the link comes once the run is there.
        ShareCaption("SHARES WHEN ONLINE");
    }
}

void UIManagerGame::FollowWatch() {
    if (!Watching::Current()) return;
    // The speed in force is the green one.
    const int speed = Watching::Speed();
    for (auto [button, s] : {std::pair{btnWatchSpeed1, 1}, std::pair{btnWatchSpeed2, 2}, std::pair{btnWatchSpeed4, 4}})
        if (auto* b = button.get())
            if (auto* img = b->GetComponent<engine::ui::Image>()) img->color = speed == s ? speedOn : speedOff;
}

void UIManagerGame::GameStateChanged(GameState state, int score, int coin) {
    state_ = state;
    if (state == GameState::Playing) {
        SetShown(panelTutorial, false);
    } else if (state == GameState::GameOver && Watching::Current()) {
        // The end of someone's run: what it scored, and the board to play.
        SetShown(panelWatch, false);
        SetShown(panelInfoTutorial, false);
        SetShown(panelWatchOver, true);
        screens::SetText(textWatchOverWho, WhoseRun(*Watching::Current()));
        if (auto* t = textWatchOverScore.get()) t->SetText(std::to_string(score));
    } else if (state == GameState::GameOver) {
        SetShown(panelInGame, false);
        // The run is over: the tutorial waits for the next one (it is back until closed).
        SetShown(panelInfoTutorial, false);
        SetShown(panelGameOver, true);
        const GameManager* gm = GameManager::Instance.get();
        ShowCause(gm && gm->recordComplete() ? gm->record().cause : std::string());
        if (auto* t = textScoreGameOver.get()) t->SetText(std::to_string(score));
        engine::Debug::Log("Show reward?" + std::to_string(coin));
        AdManager* ads = AdManager::Instance.get();
        SetShown(panelRewardGameOver, coin > 2 && ads && ads->initialized);
        screens::SetText(textCoinGameOver, "Bonus Coin 5");
        LocalGameServices* gs = LocalGameServices::Installed();
        SetShown(btnShare, Sharing::Available() && gs && gs->HasRemote());
        ShareCaption("SHARE RUN");
    }
}

const char* UIManagerGame::CauseWords(std::string_view cause) {
    if (cause == "enemy") return "Hit by a truck";
    if (cause == "eagle") return "Taken by the eagle";
    if (cause == "fall") return "Fell into the sea";
    if (cause == "lava") return "Burnt in lava";
    if (cause == "spike") return "Spiked";
    if (cause == "tnt") return "Blown up";
    if (cause == "mud") return "Stuck in the mud";
    if (cause == "ground") return "The ground gave way";
    return "";
}

void UIManagerGame::ShowCause(const std::string& cause) {
    const std::string words = CauseWords(cause);
    SetShown(panelCauseGameOver, !words.empty());
    if (words.empty()) return;
    screens::SetText(textCauseGameOver, words);
    if (auto* image = imageCauseGameOver.get()) {
        image->sprite = causePicture ? causePicture(cause) : nullptr;
        image->gameObject().SetActive(image->sprite != nullptr);
    }
}

void UIManagerGame::UpdateScore(int score) {
    screens::SetText(textScore, std::to_string(score));
}

void UIManagerGame::UpdateCoin(int coin) {
    screens::SetText(textCoin, std::to_string(coin));
}

void UIManagerGame::OnMisteryBoxOpened(const MisteryBox& box) {
    // An unlock box met in a run is one whose goal was met before the run began (its animal is the
    // one playing): it is counted, coins and all, without a banner over the board.
    if (box.misteryBoxType == MisteryBoxType::UNLOCK) return;
    // What a watched run wins is not the player's: no news of it.
    if (Watching::Current()) return;
    StartCoroutine(ShowMysteryBoxPanel(box.descMisteryBox, box.rewardInfo));
}

engine::Routine UIManagerGame::ShowMysteryBoxPanel(std::string desc, std::string reward) {
    SetShown(panelMysteryBox, true);
    screens::SetText(textMsyteryBox, desc);
    screens::SetText(textRewardInfo, reward);
    co_await engine::WaitForSeconds(3.0f);
    SetShown(panelMysteryBox, false);
}

// Sets the scale and panel outright instead of toggling, and skips a run already paused. Coming
// back (paused is false) changes nothing, so the run stays stopped until the player resumes it.
void UIManagerGame::OnApplicationPause(bool paused) {
    if (!paused || state_ != GameState::Playing || screens::IsShown(panelPause)) return;
    engine::Time::SetTimeScale(0.0f);
    SetShown(panelPause, true);
}

// Serves both pause and resume: a scale of 1 becomes 0 as the panel opens, and 0 becomes 1 as it
// closes.
void UIManagerGame::OnButtonPauseResume() {
    screens::ClickSound();
    engine::Time::SetTimeScale(engine::Time::timeScale() == 0.0f ? 1.0f : 0.0f);
    screens::TogglePanel(panelPause);
}

void UIManagerGame::OnButtonContinue() {
    screens::ClickSound();
    if (Watching::Current())
        Watching::Leave();
    else
        engine::SceneManager::LoadScene("InMenuV2");
}

void UIManagerGame::OnButtonShare() {
    screens::ClickSound();
    LocalGameServices* gs = LocalGameServices::Installed();
    if (!gs) return;
    if (gs->LastSentRefused()) return ShareCaption("NOT VERIFIED");
    if (const long long id = gs->LastSentId()) return ShareNow(id);
    // The server has not answered for this run yet: it is shared the moment it does.
    sharePending_ = true;
    sharePendingFor_ = 0.0f;
    ShareCaption("SENDING...");
}

void UIManagerGame::ShareNow(long long id) {
    ShareCaption("SHARING...");
    Sharing::ShareRunById(id, [self = ref<UIManagerGame>()](Sharing::Outcome o, const std::string&) {
        if (UIManagerGame* hud = self.get())
            hud->ShareCaption(o == Sharing::Outcome::Shared   ? "SHARED!"
                              : o == Sharing::Outcome::Copied ? "LINK COPIED!"
                                                              : "COULD NOT SHARE");
    });
}

void UIManagerGame::ShareCaption(const std::string& text) {
    if (auto* b = btnShare.get())
        if (auto* caption = b->GetComponentInChildren<TextBox>(true)) caption->SetText(text);
}

// As the Space key does: the run's scene again, with a fresh board.
void UIManagerGame::OnButtonRetry() {
    screens::ClickSound();
    engine::SceneManager::LoadScene(engine::SceneManager::GetActiveSceneName());
}

}  // namespace hopper
