#pragma once
// The ad service that ships: house ads for our own game. It comes up shortly after start, and
// "shows" an interstitial or a rewarded video as a full-screen overlay that the screens draw from
// overlay(). An interstitial may be skipped after a few seconds and ends by itself; a rewarded video
// pays (Finished) only when watched to its end, and closing it early is Skipped. Time is counted
// from the frames it is given, so a scripted run sees the same ads on the same frames.
#include <map>
#include <optional>
#include <string>

#include "engine/ads.h"
#include "services/services_config.h"

namespace hopper {

class LocalAdService final : public engine::AdService {
public:
    enum class Kind { Interstitial, Rewarded };
    struct Overlay {
        bool showing = false;
        Kind kind = Kind::Interstitial;
        std::string placement;
        float secondsLeft = 0.0f;  // until the video ends
        bool skipAllowed = false;  // interstitial: the skip button is live; rewarded: always false
    };

    explicit LocalAdService(AdsConfig config = {});

    // The one the app installed, or nullptr when another client runs (the screens ask here).
    static LocalAdService* Installed();

    void Initialize(const std::string& gameId, bool testMode) override;
    bool IsInitialized() const override;
    bool IsReady(const std::string& placementId) const override;
    void Show(const std::string& placementId, Callback onFinished) override;
    void Update(float realDeltaSeconds) override;

    const Overlay& overlay() const { return overlay_; }
    // The interstitial's skip button: Skipped, once skipping is allowed (ignored before).
    void Skip();
    // The close button: a rewarded video closed before its end is Skipped, after it Finished; an
    // interstitial closes as Skip() does.
    void Close();

    // Tests and scripted runs.
    AdsConfig& config() { return config_; }

private:
    void End(engine::ShowResult result);

    AdsConfig config_;
    bool initializing_ = false;
    float sinceInit_ = 0.0f;
    // A full-screen ad interrupts the game as a real one would: game time stands still meanwhile.
    float timeScaleBeforeAd_ = 1.0f;
    std::map<std::string, float> reloadLeft_;  // placement -> seconds until ready again
    Overlay overlay_;
    float elapsed_ = 0.0f;
    Callback pending_;
    std::optional<engine::ShowResult> forcedPending_;
};

// Installs the house ad service with the loaded configuration as the app-wide client.
void InstallLocalAdService();

}  // namespace hopper
