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
#include "services/local_game_services.h"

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

    // The leaderboard: a tab for today's board and one for every run's; the rows are the score
    // server's when one is set (the last answer kept when it cannot be reached), else this device's.
    // The player's own row is marked, and shown even below the top rows. A row with a run behind it
    // is tapped to watch that run.
    engine::Ref<engine::GameObject> panelLeaderboard;
    engine::Ref<engine::ui::Button> btnTabToday, btnTabAllTime;
    glm::vec4 tabOn{0.04f, 0.47f, 0.45f, 1.0f}, tabOff{0.38f, 0.40f, 0.50f, 1.0f};
    glm::vec4 rowColor{1, 1, 1, 0.12f}, rowColorAlt{1, 1, 1, 0.06f}, rowColorYou{1.0f, 0.82f, 0.25f, 0.32f};
    engine::Ref<engine::ui::Text> textLeaderboardNote;  // the day's time left, runs waiting, a fetch
    // each: children "rank", "player", "score" and "watch" (shown when the row's run can be watched)
    std::vector<engine::Ref<engine::GameObject>> leaderboardRows;
    engine::Ref<engine::ui::Text> textLeaderboardEmpty;
    engine::Ref<engine::ui::Button> btnCloseLeaderboard;
    bool todayTab = true;  // the tab shown

    // The achievements, a page at a time.
    engine::Ref<engine::GameObject> panelAchievements;
    std::vector<engine::Ref<engine::GameObject>> achievementRows;  // each: "title", "state", "icon"
    engine::ui::SpritePtr spriteUnlocked, spriteLocked;
    engine::Ref<engine::ui::Text> textAchievementsPage;
    engine::Ref<engine::ui::Text> textAchievementsCount;
    engine::Ref<engine::ui::Button> btnAchievementsPrev, btnAchievementsNext, btnCloseAchievements;
    int achievementPage = 0;

    // A word to the player over whatever screen is up (a shared run that could not be fetched), with
    // an OK to close it.
    engine::Ref<engine::GameObject> panelNotice;
    engine::Ref<engine::ui::Text> textNotice;
    engine::Ref<engine::ui::Button> btnCloseNotice;
    void ShowNotice(const std::string& text);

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
    std::string ShownBoard() const;
    void ShowTab(bool today, bool ask);
    void WatchRow(size_t row);
    void FollowFetch();
    std::string BoardNote() const;

    screens::ButtonHandlers buttons_;
    int shownScreen_ = 0;  // which game-services screen the rows were filled for
    int shownBoard_ = -1;  // which answer of the board the rows show (a server's comes later)
    std::string shownDay_;  // the day's board the rows were filled for
    std::vector<LocalGameServices::ScoreRow> rows_;
    // The run asked of the server after a tap on its row, until it comes (0: none).
    long long fetching_ = 0;
    std::string fetchingWho_;
    std::string fetchNote_;  // what became of the last fetch, shown until the next fill
    float artClock_ = 0.0f;
    float artRest_ = 0.0f;
};

}  // namespace hopper
