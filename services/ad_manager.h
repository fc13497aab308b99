#pragma once
// Interstitials after some game overs, rewarded videos on request, and the reward paid when a video
// was watched to its end: a free spin of the wheel ("BonusSpin") or five coins ("BonusCoin").
// Created by the first scene, kept across scene loads, reached through Instance.
#include <functional>
#include <string>

#include "engine/ads.h"
#include "engine/game_object.h"
#include "engine/instance.h"

namespace hopper {

class AdManager : public engine::Behaviour<AdManager> {
public:
    static engine::InstanceRef<AdManager> Instance;
    // Seconds since the last interstitial, held between 0 and timeBetweenAds.
    static engine::ContextValue<float> lastAdTime;
    // Hides the HUD's bonus-coin offer (panelRewardGameOver) on the object named "UI"; the HUD sets it.
    static engine::ContextValue<std::function<void(engine::GameObject& ui)>> hideRewardGameOver;

    static constexpr const char* _rewardAd = "Rewarded_Android";
    static constexpr const char* _standardAd = "Interstitial_Android";

    float timeBetweenAds = 5.0f;
    bool dontRemoveTimeInSpin = false;
    int adsInterstitialMax = 2;
    int adsInterstitialCurrentCount = 0;
    std::string placement;
    bool rewardVideo = false;
    bool initialized = false;
    std::string adId;  // the game identifier, from assets/data/config.json ("ads")

    void ShowAd();
    void RequestReward(const std::string& _placement);
    void HandleShowResult(engine::ShowResult result);
    bool RewardedVideoReady() const;
    bool ShouldShowAd() const { return timeBetweenAds <= lastAdTime; }

    void Awake() override;
    void Update() override;
};

}  // namespace hopper
