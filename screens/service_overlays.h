#pragma once
// What the two house clients show over every screen: the ad service's videos (an interstitial that
// may be skipped after a few seconds, a rewarded video with its countdown and a close button) and
// the game services' two screens (the leaderboard and the achievement list). App-wide: the first
// scene creates it and it survives loads; a copy made later removes itself.
#include <string>
#include <vector>

#include "engine/instance.h"
#include "engine/ui.h"
#include "screens/screen_util.h"

namespace hopper {

class ServiceOverlays : public engine::Behaviour<ServiceOverlays> {
public:
    static engine::InstanceRef<ServiceOverlays> Instance;

    // The video.
    engine::Ref<engine::GameObject> panelAd;
    engine::Ref<engine::ui::Text> textAdKind;   // "AD" or "REWARD VIDEO"
    engine::Ref<engine::ui::Text> textAdTimer;  // seconds left
    engine::Ref<engine::ui::Text> textAdHint;
    engine::Ref<engine::GameObject> adArt;  // a little animated stage
    engine::Ref<engine::ui::Button> btnSkipAd;
    engine::Ref<engine::ui::Button> btnCloseAd;

    // The leaderboard.
    engine::Ref<engine::GameObject> panelLeaderboard;
    std::vector<engine::Ref<engine::GameObject>> leaderboardRows;  // each: children "rank", "player", "score"
    engine::Ref<engine::ui::Text> textLeaderboardEmpty;
    engine::Ref<engine::ui::Button> btnCloseLeaderboard;

    // The achievements, a page at a time.
    engine::Ref<engine::GameObject> panelAchievements;
    std::vector<engine::Ref<engine::GameObject>> achievementRows;  // each: "title", "state", "icon"
    engine::ui::SpritePtr spriteUnlocked, spriteLocked;
    engine::Ref<engine::ui::Text> textAchievementsPage;
    engine::Ref<engine::ui::Text> textAchievementsCount;
    engine::Ref<engine::ui::Button> btnAchievementsPrev, btnAchievementsNext, btnCloseAchievements;
    int achievementPage = 0;

    // "achievement_unlock_baby_duck" -> "Unlock the Baby Duck"; "achievement_pig_1000_meters" ->
    // "Pig: hop 1000 in a run".
    static std::string AchievementTitle(const std::string& key);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void FillLeaderboard();
    void FillAchievements();

    screens::ButtonHandlers buttons_;
    int shownScreen_ = 0;  // which game-services screen the rows were filled for
    int shownBoard_ = -1;  // which answer of the board the rows show (a server's comes later)
    float artClock_ = 0.0f;
    float artRest_ = 0.0f;
};

}  // namespace hopper
