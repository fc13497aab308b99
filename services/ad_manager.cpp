/*
 * Shows interstitial and rewarded ads through the engine's ad service and pays out the rewards.
 * Awake keeps one manager alive across scenes and starts the service, and Update keeps it running.
 * ShowAd and RequestReward record which kind of ad is up before showing it, and both end in
 * HandleShowResult, which reads that record to decide whether to pay.
 */
#include "services/ad_manager.h"

#include <algorithm>

#include "engine/event_log.h"
#include "engine/log.h"
#include "engine/world.h"
#include "profile/global_manager.h"
#include "services/services_config.h"

namespace hopper {

engine::InstanceRef<AdManager> AdManager::Instance;
engine::ContextValue<float> AdManager::lastAdTime;
// Called with the "UI" object after a coin reward. It may be unset, so it is tested before the
// call.
engine::ContextValue<std::function<void(engine::GameObject& ui)>> AdManager::hideRewardGameOver;

namespace {
// The reward goes into the event for rewarded ads only.
void EmitAd(const char* placement, bool rewarded, const std::string& reward, const char* result) {
    if (!engine::EventLog::enabled()) return;
    nlohmann::json f = {
        {"placement", placement}, {"kind", rewarded ? "rewarded" : "interstitial"}, {"result", result}};
    if (rewarded) f["reward"] = reward;
    engine::EventLog::Emit("ad", std::move(f));
}
}  // namespace

void AdManager::Awake() {
    adId = Services().ads.gameId;
    // A second manager removes its own game object and leaves before touching the service, so the
    // first stays in charge.
    if (Instance && Instance.get() != this) {
        engine::DestroyImmediate(gameObject());
        return;
    }
    Instance = ref<AdManager>();
    engine::AdService& ads = engine::Ads::Service();
    ads.Initialize(adId, /*testMode=*/false);
    engine::DontDestroyOnLoad(gameObject());
    if (!ads.IsInitialized()) engine::Debug::Log("[AdManager] the ad service is not initialised yet");
}

void AdManager::Update() {
    // Seconds since the last interstitial, not a moment in time: it restarts from 0 and stops at
    // timeBetweenAds.
    lastAdTime = std::clamp(lastAdTime + engine::Time::deltaTime(), 0.0f, timeBetweenAds);
    engine::AdService& ads = engine::Ads::Service();
    // House ads count real time, so a paused game does not freeze a video.
    ads.Update(engine::Time::unscaledDeltaTime());
    if (ads.IsInitialized()) initialized = true;
}

bool AdManager::RewardedVideoReady() const {
    return engine::Ads::Service().IsReady(_rewardAd);
}

void AdManager::ShowAd() {
    engine::Debug::Log("Want to show ad" + std::to_string(adsInterstitialCurrentCount));
    engine::AdService& ads = engine::Ads::Service();
    if (!ads.IsReady(_standardAd)) return;
    // Requests made while no ad is ready are not counted. With a maximum of 3, three ready
    // requests only raise the counter, and the fourth shows an ad and sets it back to 0.
    if (adsInterstitialCurrentCount < adsInterstitialMax) {
        ++adsInterstitialCurrentCount;
        return;
    }
    // Not up yet: the counter stays at its maximum, so the next ready request shows one.
    if (!ads.IsInitialized()) return;
    rewardVideo = false;
    lastAdTime = 0.0f;
    EmitAd(_standardAd, false, {}, "Shown");
    // The result can arrive after this manager is gone, so the callback holds a reference and
    // checks it instead of capturing this.
    auto self = ref<AdManager>();
    ads.Show(_standardAd, [self](engine::ShowResult r) {
        if (auto* m = self.get()) m->HandleShowResult(r);
    });
    adsInterstitialCurrentCount = 0;
}

void AdManager::RequestReward(const std::string& _placement) {
    placement = _placement;
    engine::AdService& ads = engine::Ads::Service();
    if (!ads.IsReady(_rewardAd)) return;
    // Set before Show, because HandleShowResult reads it to tell a paying video from an
    // interstitial.
    rewardVideo = true;
    EmitAd(_rewardAd, true, placement, "Shown");
    auto self = ref<AdManager>();
    ads.Show(_rewardAd, [self](engine::ShowResult r) {
        if (auto* m = self.get()) m->HandleShowResult(r);
    });
}

void AdManager::HandleShowResult(engine::ShowResult result) {
    engine::Debug::Log(std::string("Ad result: ") + engine::ToString(result));
    // After an interstitial, placement may still hold an earlier reward's name; EmitAd leaves it
    // out.
    EmitAd(rewardVideo ? _rewardAd : _standardAd, rewardVideo, placement, engine::ToString(result));
    if (!rewardVideo) return;
    if (result != engine::ShowResult::Finished) return;  // a skipped or failed video pays nothing
    // Placement picks the reward, and a name not handled here pays nothing. Without a profile the
    // free spin is not granted, but the scene still loads.
    if (placement == "BonusSpin") {
        if (auto* profile = GlobalManager::Instance.get()) profile->isSpinFree = true;
        engine::SceneManager::LoadScene("InSpin");
        dontRemoveTimeInSpin = true;
    } else if (placement == "BonusCoin") {
        if (auto* profile = GlobalManager::Instance.get()) profile->AddCoin(5);
        if (engine::GameObject* ui = engine::Find("UI"))
            if (hideRewardGameOver) hideRewardGameOver(*ui);
    }
}

}  // namespace hopper
