#pragma once
// The spin wheel ("InSpin"): one turn per visit of a wheel of eight equal sectors, paying the coins
// of the sector it stops on. A turn needs a spin token or a free spin that a finished rewarded video
// earned; without either the wheel stays still and says when the next token comes. The token (or the
// free spin) is spent and the prize paid in the frame the wheel starts turning, so leaving during the
// turn, or the app being closed, neither saves the token nor loses the prize; the turn only shows it.
#include <vector>

#include "engine/ui.h"
#include "screens/screen_util.h"

namespace hopper {

class UIManagerSpinGame : public engine::Behaviour<UIManagerSpinGame> {
public:
    bool _isStarted = false;
    std::vector<float> _sectorsAngles;
    float _finalAngle = 0.0f;
    float _startAngle = 0.0f;
    float _currentLerpRotationTime = 0.0f;
    engine::Ref<engine::ui::Button> spinButton, backButton, continueButton;
    engine::Ref<engine::GameObject> Circle;
    engine::Ref<engine::GameObject> panelTopHeader;
    engine::Ref<engine::GameObject> panelRewardAnimation;
    engine::Ref<engine::ui::Text> textPrice;
    // Shown instead of the spin button when there is nothing to turn the wheel with.
    engine::Ref<engine::GameObject> panelNoSpin;
    engine::Ref<engine::ui::Text> textNoSpin;
    bool isTakenReward = false;
    float maxLerpRotationTime = 2.0f;

    // The coins paid for a wheel resting at this z angle (whole degrees, 0 down to -315).
    static int PrizeForAngle(int angle);
    // A free spin earned by a video, or a spin token in hand.
    static bool HasFreeSpin();
    static bool CanTurn();

    void TurnWheel();
    void OnButtonBack();
    void GiveAwardByAngle();

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    void SetWheelAngle(float angle);
    void ShowNoSpin();
    // Spends what pays for the turn and pays the prize; the event says which was spent.
    void SettleTurn();
    bool noSpin_ = false;
    int prize_ = 0;
    screens::ButtonHandlers buttons_;
};

}  // namespace hopper
