/*
 * Drives a menu where the player swipes along a row of characters, buys or chooses one, and starts
 * a run, today's board or the wheel. OnEnable wires events and buttons, and Start sets the opening
 * panels and builds the row that swiping walks along. From then on Update redraws prices, spin
 * state and today's board from live data. A swipe only moves currentCharacter and
 * lastCurrentCharacter, and Update picks the select, unlock or lock button while the two differ.
 * What kind of run to play is written to RunOptions before the game scene loads.
 */
#include "screens/ui_manager_menu_v2.h"

#include <algorithm>

#include <chrono>
#include <cstdio>

#include "engine/clock.h"
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "profile/character.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"
#include "profile/mystery_box.h"
#include "profile/time_manager.h"
#include "services/ad_manager.h"
#include "flow/run_options.h"
#include "replay/replay.h"
#include "services/google_play_manager.h"
#include "services/local_game_services.h"

namespace hopper {

using screens::ClickSound;
using screens::SetShown;
using screens::TogglePanel;

// Handlers capture this object, so each one is added through events_ or buttons_, which OnDisable
// empties. A handler attached any other way would outlive the screen.
void UIManagerMenuV2::OnEnable() {
    events_.Add(GlobalManager::OnUpdateData, [this](const std::array<int, 3>& d) { OnUpdateData(d); });
    events_.Add(GlobalManager::OnMisteryBoxOpened,
                [this](const MisteryBox& box) { OnMisteryBoxOpened(box); });

    buttons_.Add(btnLeaderboard, [] {
        ClickSound();
        if (auto* gp = GooglePlayManager::Instance.get()) gp->ShowLeaderboard("highscore");
    });
    buttons_.Add(btnAchievement, [] {
        ClickSound();
        if (auto* gp = GooglePlayManager::Instance.get()) gp->ShowAchievement();
    });
    buttons_.Add(btnRating, [] {
        ClickSound();
        if (auto* gp = GooglePlayManager::Instance.get()) gp->RateUs();
    });
    SetShown(btnRating, false);  // rating has nowhere to go
    buttons_.Add(btnSetting, [this] { OnButtonLoadScene("InSetting"); });
    buttons_.Add(btnNext, [this] { OnButtonSwipeCharacter(true); });
    buttons_.Add(btnPrev, [this] { OnButtonSwipeCharacter(false); });
    buttons_.Add(btnSelect, [this] { OnSelectCharacter(); });
    buttons_.Add(btnToday, [this] { OnPlayToday(); });
    buttons_.Add(btnUnlock, [this] { OnUnlockCharacter(); });
    // The press is decided by the live count, not by the sprite Update last drew. With no
    // TimeManager the player counts as having no spin, and gets the panel instead of the wheel.
    buttons_.Add(btnSpin, [this] {
        TimeManager* tm = TimeManager::Instance.get();
        if (tm && tm->LifeAmount() > 0) {
            OnButtonLoadScene("InSpin");
        } else {
            ClickSound();
            SetShown(panelSpinInfoTime, true);
        }
    });
    buttons_.Add(btnReward, [this] {
        ClickSound();
        TogglePanel(panelSpinInfoFree);
    });
    buttons_.Add(btnYesSpinInfoFree, [this] {
        ClickSound();
        TogglePanel(panelSpinInfoFree);
        if (auto* ads = AdManager::Instance.get()) ads->RequestReward("BonusSpin");
    });
    buttons_.Add(btnNoSpinInfoFree, [this] {
        ClickSound();
        TogglePanel(panelSpinInfoFree);
    });
    buttons_.Add(btnCloseSpinInfoTime, [this] {
        ClickSound();
        TogglePanel(panelSpinInfoTime);
    });
    buttons_.Add(btnInfo, [this] {
        ClickSound();
        TogglePanel(panelInfoMisteryBox);
        LoadInfoMisteryBox();
    });
    buttons_.Add(btnInfoClose, [this] {
        ClickSound();
        TogglePanel(panelInfoMisteryBox);
    });
    buttons_.Add(btnCloseProgressUnreadable, [this] {
        ClickSound();
        SetShown(panelProgressUnreadable, false);
    });
    buttons_.Add(btnYesExit, [] { screens::SayGoodbye("InMenuV2"); });
    buttons_.Add(btnNoExit, [this] {
        ClickSound();
        TogglePanel(panelExit);
    });
}

// The profile's events are static and outlive this screen; one left subscribed would call into a
// destroyed menu.
void UIManagerMenuV2::OnDisable() {
    events_.RemoveAll();
    buttons_.RemoveAll();
}

void UIManagerMenuV2::Start() {
    // A run left from its pause panel arrives here with the time scale still 0. Without this reset
    // the splash, which adds up deltaTime, would never end.
    engine::Time::SetTimeScale(1.0f);
    SetShown(panelExit, false);
    GlobalManager* profile = GlobalManager::Instance.get();
    const bool splash = profile && profile->firstLoadingSplash;
    SetShown(panelSplash, splash);
    if (splash) StartCoroutine(SplashScreen());
    SetShown(btnReward, false);
    SetShown(panelSpinInfoTime, false);
    SetShown(panelSpinInfoFree, false);
    SetShown(panelInfoMisteryBox, false);
    SetShown(btnInfo, false);
    lockColor.a = 0.5f;
    int a = BuildRow();
    SetShown(panelMission, false);
    // The player hears once that the store lost something; the damaged copy stays on disk.
    const bool unreadable = engine::PlayerPrefs::SomethingWasUnreadable();
    SetShown(panelProgressUnreadable, unreadable);
    // Acknowledged only after the answer was read into the local above; the panel's visibility
    // depends on that order.
    if (unreadable) engine::PlayerPrefs::AcknowledgeUnreadable();
    // Fills the coin and score labels now, rather than leaving them as the scene has them until
    // the next profile event.
    OnUpdateData();
    // BuildRow's result is the index that the next and previous buttons step from, so it has to
    // agree with the character the row opens on.
    indexSelectNexPrev = a;
}

void UIManagerMenuV2::Update() {
    ShowToday();
    if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
        ClickSound();
        TogglePanel(panelExit);
    }
    if (TimeManager* tm = TimeManager::Instance.get()) {
        const bool noToken = tm->LifeAmount() <= 0;
        if (noToken) {
            AdManager* ads = AdManager::Instance.get();
            GlobalManager* profile = GlobalManager::Instance.get();
            // The bonus spin is offered only when no spin is left, the ads are initialized and the
            // profile says the free one has not been taken.
            SetShown(btnReward, ads && ads->initialized && profile && !profile->isFreeSpinTaken);
        }
        if (auto* b = btnSpin.get())
            if (auto* img = b->GetComponent<engine::ui::Image>())
                img->sprite = noToken ? spriteSpinDisable : spriteSpinEnable;
        SetShown(textTimer, noToken);
        screens::SetText(textTimer, tm->timerText);
    }

    HandlePointer();

    Character* info = CurrentInfo();
    // With no current character the lines below have nothing to describe; the timer, today's board
    // and pointer handling above have already run.
    if (!info) return;
    if (auto* t = characterNameText.get()) t->SetText(info->characterName);
    const bool unlocked = info->IsUnlocked();
    switch (info->unlockType) {
        case UnlockType::FREE:
            if (auto* t = priceText.get()) t->SetText("FREE");
            break;
        case UnlockType::MYSTERYBOX:
            SetShown(priceText, true);
            if (auto* t = priceText.get()) t->SetText(unlocked ? "GIFT" : "?");
            break;
        case UnlockType::COIN:
            SetShown(priceText, true);
            if (auto* b = btnUnlock.get())
                if (auto* caption = b->GetComponentInChildren<engine::ui::Text>(true))
                    caption->text = "UNLOCK";
            if (auto* t = priceText.get()) t->SetText(std::to_string(info->price));
            break;
    }
    // The info button belongs to characters that carry a hint and are still locked, so it goes as
    // soon as the character is unlocked.
    SetShown(btnInfo, info->enableInfo && !unlocked);

    // After a swipe the two stay different, so this runs every frame and follows the coin count.
    // When they are equal, as after a swipe against the end of the row, the buttons keep their
    // last state.
    if (currentCharacter != lastCurrentCharacter) {
        if (unlocked) {
            SetShown(btnUnlock, false);
            SetShown(btnLock, false);
            SetShown(btnSelect, true);
        } else if (info->unlockType == UnlockType::MYSTERYBOX) {
            SetShown(btnSelect, false);
            SetShown(btnUnlock, false);
            SetShown(btnLock, true);
        } else if (info->unlockType == UnlockType::COIN) {
            SetShown(btnSelect, false);
            GlobalManager* profile = GlobalManager::Instance.get();
            // The exact price is enough: at a price of 100, a player with 100 coins sees btnUnlock
            // and one with 99 sees btnLock.
            const bool canPay = profile && profile->Coins() >= info->price;
            SetShown(btnUnlock, canPay);
            SetShown(btnLock, !canPay);
        }
    }
}

void UIManagerMenuV2::OnButtonLoadScene(const std::string& scene) {
    ClickSound();
    engine::SceneManager::LoadScene(scene);
}

// The order is fixed by the event: coins, last score, best score. The overload below must build
// its array the same way.
void UIManagerMenuV2::OnUpdateData(const std::array<int, 3>& data) {
    if (auto* t = textCoin.get()) t->SetText(std::to_string(data[0]));
    if (auto* t = textScore.get()) t->SetText(std::to_string(data[1]));
    if (auto* t = textBestScore.get()) t->SetText(std::to_string(data[2]));
}

void UIManagerMenuV2::OnUpdateData() {
    GlobalManager* profile = GlobalManager::Instance.get();
    if (!profile) return;
    OnUpdateData({profile->Coins(), profile->Score(), profile->BestScore()});
}

void UIManagerMenuV2::OnMisteryBoxOpened(const MisteryBox& mistery) {
    StartCoroutine(PanelMisteryBoxOpened(mistery.descMisteryBox, mistery.rewardInfo));
}

// The strings are taken by value so the coroutine keeps its own copies; references into the box
// could dangle once the event is over.
engine::Routine UIManagerMenuV2::PanelMisteryBoxOpened(std::string desc, std::string reward) {
    SetShown(panelMission, true);
    screens::SetText(textMission, desc);
    screens::SetText(textRewardInfo, reward);
    co_await engine::WaitForSeconds(3.0f);
    SetShown(panelMission, false);
}

engine::Routine UIManagerMenuV2::SplashScreen() {
    float r = 0.0f;
    bool first = true;
    while (true) {
        r += engine::Time::deltaTime();
        // The first pass never ends the splash, however long loading took. If the first deltaTime
        // is 5 s, r is already past 3, yet the splash still gets one frame before the second pass
        // breaks out.
        if (!first && r >= 3.0f) break;
        first = false;
        co_await engine::NextFrame();
    }
    SetShown(panelSplash, false);
    // Cleared only when the splash has run its course, so the next Start in this session skips it.
    if (GlobalManager* profile = GlobalManager::Instance.get()) profile->firstLoadingSplash = false;
}

// There is no lock check here, unlike in OnPlayToday: Update hides btnSelect when a swipe brings
// up a locked coin or mystery-box character, while btnToday stays.
void UIManagerMenuV2::OnSelectCharacter() {
    ClickSound();
    if (Character* info = CurrentInfo()) screens::StoreSelectedCharacter(*info);
    Play();
}

void UIManagerMenuV2::Play() {
    // PLAY is a fresh board every run (the session's --daily aside).
    RunOptions::Get().todayChosen = false;
    // RunOptions outlives the scene, so a seed set for an earlier run is cleared here; otherwise
    // it would still be there when this one starts.
    RunOptions::Get().boardSeed.reset();
    engine::SceneManager::LoadScene("InGame");
}

void UIManagerMenuV2::OnPlayToday() {
    ClickSound();
    // The animal on show plays, as PLAY would have it; a locked one leaves the chosen one in place.
    if (Character* info = CurrentInfo(); info && info->IsUnlocked()) screens::StoreSelectedCharacter(*info);
    // The day is read as the run starts, so a button pressed just before midnight plays the new day.
    RunOptions::Get().todayChosen = true;
    // Today's board is chosen by the flag alone, so no explicit seed may remain beside it.
    RunOptions::Get().boardSeed.reset();
    engine::SceneManager::LoadScene("InGame");
}

namespace {

// "5h 07m", "12m", "<1m".
std::string TimeLeft(std::chrono::milliseconds left) {
    // The cast drops the seconds: 59 s gives 0 and reads "<1m", and 307 minutes gives 307 / 60 = 5
    // and 307 % 60 = 7, so "5h 07m".
    const long long minutes = std::chrono::duration_cast<std::chrono::minutes>(left).count();
    if (minutes < 1) return "<1m";
    char text[32];
    if (minutes < 60)
        std::snprintf(text, sizeof text, "%lldm", minutes);
    else
        std::snprintf(text, sizeof text, "%lldh %02lldm", minutes / 60, minutes % 60);
    return text;
}

}  // namespace

// Called every frame. The countdown is rewritten each time, while the standing is looked up only
// when something changed or a second has passed.
void UIManagerMenuV2::ShowToday() {
    if (!btnToday) return;
    const engine::UtcTime now = engine::Clock::UtcNow();
    const std::string board = replay::BoardAt(now);
    LocalGameServices* gs = LocalGameServices::Installed();
    todayRead_ += engine::Time::unscaledDeltaTime();
    const bool turned = board != todayBoard_;
    if (turned) {
        todayBoard_ = board;
        // Asked for once per board, when its name changes, not every frame.
        if (gs) gs->WantBoard(board);
    }
    screens::SetText(textTodayTime, TimeLeft(replay::UntilNextBoard(now)) + " left");
    // The standing is read again when the day turns, a board comes, or now and then.
    const int version = gs ? gs->boardVersion() : -1;
    // Unscaled time is counted, so the one-second refresh does not depend on the time scale. It
    // catches changes that leave the version alone, such as runs still waiting to be sent.
    if (!turned && version == todayVersion_ && todayRead_ < 1.0f) return;
    todayVersion_ = version;
    todayRead_ = 0.0f;
    std::optional<LocalGameServices::ScoreRow> mine = gs ? gs->Standing(board) : std::nullopt;
    std::string best = "Not played yet";
    // A standing exists only if gs did, so gs needs no check inside. A score of 120 ranked 3 by
    // the server reads "Best 120 · #3"; without a server rank but with runs unsent, "Best 120 ·
    // waiting"; otherwise just "Best 120".
    if (mine) {
        best = "Best " + std::to_string(mine->score);
        // A rank means something only among other players: the server's.
        if (gs->RanksFromServer(board) && mine->rank > 0)
            best += " \u00b7 #" + std::to_string(mine->rank);
        else if (gs->RunsWaiting() > 0)
            best += " \u00b7 waiting";
    }
    screens::SetText(textTodayBest, best);
}

void UIManagerMenuV2::OnUnlockCharacter() {
    ClickSound();
    Character* info = CurrentInfo();
    // A refused unlock ends here, leaving tint, buttons and event log as they were.
    if (!info || !info->Unlock()) return;
    if (engine::GameObject* c = currentCharacter.get()) SetTint(*c, glm::vec4(1.0f));
    // Swapped by hand because Update leaves the buttons alone while current and last character are
    // the same.
    SetShown(btnUnlock, false);
    SetShown(btnSelect, true);
    GlobalManager* profile = GlobalManager::Instance.get();
    // Emitted after Unlock, so the coins logged are the balance after the purchase.
    engine::EventLog::Emit("unlock",
                           {{"name", info->characterName}, {"coins", profile ? profile->Coins() : 0}});
    if (profile) profile->MisteryBoxCheckV2(0, UpperName(info->characterName), true);
}

void UIManagerMenuV2::LoadInfoMisteryBox() {
    Character* info = CurrentInfo();
    if (!info) return;
    if (auto* t = infoCharacterName.get()) t->SetText(UpperName(info->characterName));
    screens::SetText(infoMisteryDesc, info->textInfo);
}

void UIManagerMenuV2::OnButtonSwipeCharacter(bool isRight) {
    ClickSound();
    // While this flag is down a press still clicks but moves nothing, so a second swipe cannot
    // start on top of the first.
    if (!isReadyClickNexPrev) return;
    isReadyClickNexPrev = false;
    const int n = static_cast<int>(listCharacter.size());
    if (n == 0) return;
    // The row does not wrap: with 5 characters, pressing next at index 4 gives 5, clamped back to
    // 4.
    indexSelectNexPrev = std::clamp(indexSelectNexPrev + (isRight ? 1 : -1), 0, n - 1);
    // Must come before currentCharacter is replaced, or the two would always match and Update
    // would never change the buttons.
    lastCurrentCharacter = currentCharacter;
    currentCharacter = listCharacter[static_cast<size_t>(indexSelectNexPrev)];
    if (engine::GameObject* c = currentCharacter.get())
        StartCoroutine(SnapAndRotate(centerPoint.x - c->transform().position().x, /*withSound=*/false));
}

}  // namespace hopper
