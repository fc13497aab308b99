#pragma once
// The spin wheel ("InSpin"): one turn per visit of a wheel of eight equal sectors, paying the coins
// of the sector it stops on. A turn spends a spin token unless a finished rewarded video paid for it.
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
    bool isTakenReward = false;
    float maxLerpRotationTime = 2.0f;

    // The coins paid for a wheel resting at this z angle (whole degrees, 0 down to -315).
    static int PrizeForAngle(int angle);

    void TurnWheel();
    void OnButtonBack();
    void GiveAwardByAngle();

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    void SetWheelAngle(float angle);
    screens::ButtonHandlers buttons_;
};

}  // namespace hopper
