/*
 * Runs one turn of a prize wheel whose result is fixed before the animation begins. TurnWheel
 * draws a sector, sets _finalAngle and has SettleTurn take the payment and pay the coins; Update
 * then eases the wheel to that angle and hands over to GiveAwardByAngle. prize_ carries the amount
 * from settling to display, and isTakenReward blocks a second turn. With nothing to pay with, the
 * screen sits in the noSpin_ state, which Update leaves once CanTurn holds.
 */
#include "screens/ui_manager_spin_game.h"

#include <algorithm>
#include <cmath>

#include "engine/event_log.h"
#include "engine/random.h"
#include "engine/world.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"
#include "profile/time_manager.h"
#include "services/ad_manager.h"
#include "services/sound_manager.h"

namespace hopper {

// Expects the remainder of a negative angle, which keeps its sign: a draw of 90 gives -1890, whose
// remainder by 360 is -90, so 5 coins. A draw of 360 gives -2160, remainder 0, so 15 coins.
int UIManagerSpinGame::PrizeForAngle(int angle) {
    switch (angle) {
        case 0:
            return 15;
        case -90:
        case -180:
            return 5;
        case -270:
            return 10;
        default:
            return 0;  // the four odd multiples of 45, and anything else
    }
}

void UIManagerSpinGame::OnEnable() {
    buttons_.Add(spinButton, [this] { TurnWheel(); });
    buttons_.Add(backButton, [this] { OnButtonBack(); });
    buttons_.Add(continueButton, [this] { OnButtonBack(); });
}

void UIManagerSpinGame::OnDisable() {
    buttons_.RemoveAll();
}

bool UIManagerSpinGame::HasFreeSpin() {
    GlobalManager* profile = GlobalManager::Instance.get();
    AdManager* ads = AdManager::Instance.get();
    return (profile && profile->isSpinFree) || (ads && ads->dontRemoveTimeInSpin);
}

bool UIManagerSpinGame::CanTurn() {
    if (HasFreeSpin()) return true;
    TimeManager* tm = TimeManager::Instance.get();
    return tm && tm->LifeAmount() > 0;
}

void UIManagerSpinGame::Start() {
    screens::SetShown(panelRewardAnimation, false);
    // The eight entries go with the bounds 0 and 8 of the draws here and in TurnWheel; a change in
    // the number of sectors has to reach both draws and PrizeForAngle.
    _sectorsAngles = {45, 90, 135, 180, 225, 270, 315, 360};
    // Only for looks: where the wheel rests before the turn says nothing about the prize.
    float angle = _sectorsAngles[static_cast<size_t>(engine::Random::Menus().Range(0, 8))];
    SetWheelAngle(angle);
    _startAngle = angle;
    if (CanTurn())
        screens::SetShown(panelNoSpin, false);
    else
        ShowNoSpin();
}

void UIManagerSpinGame::ShowNoSpin() {
    noSpin_ = true;
    screens::SetShown(spinButton, false);
    screens::SetShown(panelNoSpin, true);
}

void UIManagerSpinGame::SetWheelAngle(float angle) {
    if (engine::GameObject* c = Circle.get())
        c->transform().SetLocalEulerAngles(glm::vec3(0.0f, 0.0f, angle));
}

void UIManagerSpinGame::TurnWheel() {
    // Switched off before the checks; if the turn ends in ShowNoSpin, Update switches it on again
    // when a turn becomes possible.
    if (auto* b = spinButton.get()) b->interactable = false;
    if (isTakenReward || _isStarted) return;
    if (!CanTurn()) {
        ShowNoSpin();
        return;
    }
    screens::SetShown(panelTopHeader, false);
    screens::ClickSound();
    if (auto* sm = SoundManager::Instance.get()) sm->PlaySound(sm->spinWheel, true, 0.4f);
    maxLerpRotationTime = 2.0f;
    _currentLerpRotationTime = 0.0f;
    float a = _sectorsAngles.empty()
                  ? 360.0f
                  : _sectorsAngles[static_cast<size_t>(engine::Random::Menus().Range(0, 8))];
    _isStarted = true;
    _finalAngle = -(a + 1800.0f);  // five whole turns past -a
    screens::SetShown(spinButton, false);
    // Once it turns there is no way back: the way out waits for the prize.
    if (auto* b = backButton.get()) b->interactable = false;
    SettleTurn();
}

void UIManagerSpinGame::SettleTurn() {
    GlobalManager* profile = GlobalManager::Instance.get();
    AdManager* ads = AdManager::Instance.get();
    // Read before the flags are cleared below, because HasFreeSpin looks at those same flags and
    // the event needs the earlier answer. A free spin goes first, so a token in hand is kept.
    const bool free = HasFreeSpin();
    bool tokenSpent = false;
    if (free) {
        if (profile) {
            profile->isFreeSpinTaken = true;
            Crypto::SetBool(Helper::Const::KEY_SPIN_FREE_HAS_TAKEN(), true);
            profile->isSpinFree = false;
        }
        if (ads) ads->dontRemoveTimeInSpin = false;
    } else if (TimeManager* tm = TimeManager::Instance.get()) {
        const int before = tm->LifeAmount();
        tm->UseLife();
        // The balance is compared before and after, so the event reports a token only if UseLife
        // really lowered the count.
        tokenSpent = tm->LifeAmount() < before;
    }
    prize_ = PrizeForAngle(static_cast<int>(std::fmod(_finalAngle, 360.0f)));
    if (profile) profile->AddCoin(prize_);
    engine::EventLog::Emit("spin", {{"prize", prize_},
                                    {"coins", profile ? profile->Coins() : 0},
                                    {"tokenSpent", tokenSpent},
                                    {"freeSpin", free}});
}

void UIManagerSpinGame::Update() {
    if (noSpin_) {
        TimeManager* tm = TimeManager::Instance.get();
        if (tm) screens::SetText(textNoSpin, "Next spin in " + tm->timerText);
        if (CanTurn()) {  // a token came back while the player waited
            noSpin_ = false;
            screens::SetShown(panelNoSpin, false);
            screens::SetShown(spinButton, true);
            if (auto* b = spinButton.get()) b->interactable = true;
        }
    }
    if (!_isStarted) return;
    _currentLerpRotationTime += engine::Time::deltaTime();
    if (_currentLerpRotationTime > maxLerpRotationTime) {
        _currentLerpRotationTime = maxLerpRotationTime;
        _isStarted = false;
        // Changing the start here does not move the wheel: in this last frame u and e are both 1,
        // so the sum below is exactly the final angle.
        _startAngle = std::fmod(_finalAngle, 360.0f);
        isTakenReward = true;
        GiveAwardByAngle();
    }
    float u = maxLerpRotationTime > 0.0f ? _currentLerpRotationTime / maxLerpRotationTime : 1.0f;
    // Eases with 6u^5 - 15u^4 + 10u^3, which is flat at both ends. Halfway it gives 0.125 * (0.5 *
    // (3 - 15) + 10) = 0.5, so a turn from 45 to -1890 then stands at -922.5.
    float e = std::clamp(u * u * u * (u * (6.0f * u - 15.0f) + 10.0f), 0.0f, 1.0f);
    SetWheelAngle(_startAngle + (_finalAngle - _startAngle) * e);
}

// The prize was paid when the wheel began to turn; now it is shown.
void UIManagerSpinGame::GiveAwardByAngle() {
    screens::SetShown(panelRewardAnimation, true);
    screens::SetText(textPrice, std::to_string(prize_));
    if (auto* sm = SoundManager::Instance.get()) sm->PlaySound(sm->reward, true, 0.85f);
    if (auto* b = backButton.get()) b->interactable = true;
}

void UIManagerSpinGame::OnButtonBack() {
    screens::ClickSound();
    engine::SceneManager::LoadScene("InMenuV2");
}

}  // namespace hopper
