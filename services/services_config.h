#pragma once
// What the two outside services are told about this game, from assets/data/config.json: the ad
// service's game identifier and placements ("ads"), the leaderboard and the 58 achievement
// identifiers ("gameServices"), and how the house clients behave (readiness, video lengths, forced
// results for scripted runs).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ads.h"
#include "engine/result.h"

namespace hopper {

struct AdsConfig {
    std::string gameId;                             // 7 decimal digits
    std::map<std::string, bool> placements;         // placement -> rewarded?
    float readySeconds = 0.5f;                      // start-up (and reload after a show)
    float interstitialSeconds = 5.0f;               // an interstitial ends by itself after this
    float skipAfterSeconds = 3.0f;                  // ... and may be skipped after this
    float rewardedSeconds = 5.0f;                   // a rewarded video's length
    bool forceReady = false;                        // every known placement ready from the start
    std::optional<engine::ShowResult> forceResult;  // every show ends at once (next frame) with this
};

struct GameServicesConfig {
    std::string leaderboard;                                        // 18 characters
    std::string localPlayer = "You";                                // the name in the local table
    std::vector<std::pair<std::string, std::string>> achievements;  // key name -> identifier, table order
    bool forceSignInFailure = false;
    // The score server that checks and ranks runs ("server": {"url", "player"}); no url: the local
    // table only. The player is the name on the server's boards; empty: this device's id.
    std::string serverUrl;
    std::string serverPlayer;
};

struct ServicesConfig {
    AdsConfig ads;
    GameServicesConfig gameServices;
};

// Checks both sections; an error names the file and the field. Other sections are left to their owners.
engine::Result<ServicesConfig> ParseServicesConfig(std::string_view jsonText, const std::string& fileName);
// Reads data/config.json from the asset directory.
engine::Result<ServicesConfig> LoadServicesConfig();

// The configuration the managers and the house clients use. Until Install (or after a failed
// load) it holds the defaults: no game identifier, no placements, no achievement identifiers.
const ServicesConfig& Services();
void InstallServicesConfig(ServicesConfig config);

// The achievement key names in table order (58).
const std::vector<std::string_view>& AchievementKeys();

}  // namespace hopper
