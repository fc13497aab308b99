// The house services on screen: the rewarded video with its countdown and close button, the
// interstitial's late skip, and the leaderboard and achievement lists.
#include "screens/service_overlays.h"

#include "content/screens_content.h"
#include "flow/game_manager.h"
#include "services/google_play_manager.h"
#include "services/local_ad_service.h"
#include "services/local_game_services.h"
#include "services/services_config.h"
#include "tests/screens/screens_fixture.h"

namespace {

using hopper::LocalAdService;
using hopper::LocalGameServices;

// Runs the screens on the local ad and game services with short, fixed ad times. SetUp installs
// the services before a test calls Open, which builds the managers, the overlays and the HUD. The
// tests then tap widgets and step frames, and read the outcome from labels, coins and the scene
// name.
class OverlaysTest : public screenstest::ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        auto loaded = hopper::LoadServicesConfig();
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        // Works on a copy of the loaded config and replaces four ad times alone, so the other
        // settings stay as loaded.
        hopper::ServicesConfig config = *loaded;
        config.ads.readySeconds = 0.0f;
        config.ads.rewardedSeconds = 5.0f;
        config.ads.interstitialSeconds = 5.0f;
        config.ads.skipAfterSeconds = 3.0f;
        hopper::InstallServicesConfig(std::move(config));
        hopper::InstallLocalAdService();
        hopper::InstallLocalGameServices();
    }
    void TearDown() override {
        // The base goes first: it destroys the world while the social service is still set. That
        // service is not part of the world, so it has to be cleared separately.
        ScreensTest::TearDown();
        engine::Social::SetService(nullptr);
    }
    void Open() {
        AddManagers(10);
        world().CreateGameObject("GooglePlayManager").AddComponent<hopper::GooglePlayManager>();
        hopper::content::AddServiceOverlays(world());
        hopper::content::AddHud(world());
        Frames(2);  // the ad service comes up, the player is signed in
    }
};

TEST_F(OverlaysTest, TheRewardedVideoCountsDownAndPaysOnlyWhenWatchedToTheEnd) {
    Open();
    ASSERT_TRUE(ads->initialized);
    // Raising the event by hand brings up the game-over panel without playing a run.
    hopper::GameManager::OnGameStateChanged.Raise(hopper::GameState::GameOver, 3, 4);
    ASSERT_TRUE(Tap("btnReward"));
    Frames(1);
    EXPECT_TRUE(Shown("panelAd"));
    EXPECT_EQ(TextOf("textAdKind"), "REWARD VIDEO");
    EXPECT_EQ(TextOf("textAdTimer"), "5");
    EXPECT_FALSE(Shown("btnSkipAd"));
    // 120 frames at 60 a second take the count from 5 to 3.
    Seconds(2.0f);
    EXPECT_EQ(TextOf("textAdTimer"), "3");
    // The result of Tap is not checked: it says whether the widget was located, not which widget
    // took the press. The scene name below tells whether the button reacted.
    Tap("btnContinue");
    EXPECT_EQ(world().activeSceneName(), "") << "the video covers the game-over panel";
    ASSERT_TRUE(Tap("btnCloseAd"));
    Frames(1);
    EXPECT_FALSE(Shown("panelAd"));
    EXPECT_EQ(profile().Coins(), 10) << "closed early: no reward";
    EXPECT_TRUE(Shown("panelRewardGameOver"));
    // Again, to the end this time (the placement reloads first).
    Seconds(0.1f);
    ASSERT_TRUE(Tap("btnReward"));
    // 312 frames, just past the 300 that a five-second video lasts. The reward is 5 coins, so 10
    // become 15.
    Seconds(5.2f);
    EXPECT_FALSE(Shown("panelAd"));
    EXPECT_EQ(profile().Coins(), 15);
    EXPECT_FALSE(Shown("panelRewardGameOver"));
}

TEST_F(OverlaysTest, AnInterstitialCanBeSkippedOnlyAfterAFewSeconds) {
    Open();
    bool skipped = false;
    // Shown straight through the service, with no game-over panel involved. The flag turns true
    // for a skip alone; an ad watched to its end would leave it false.
    LocalAdService::Installed()->Show(
        "Interstitial_Android", [&](engine::ShowResult r) { skipped = r == engine::ShowResult::Skipped; });
    Frames(1);
    EXPECT_TRUE(Shown("panelAd"));
    EXPECT_EQ(TextOf("textAdKind"), "AD");
    EXPECT_FALSE(Shown("btnSkipAd"));
    EXPECT_FALSE(Shown("btnCloseAd"));
    // 186 frames: past the 180 after which skipping is allowed, but short of the 300 at which the
    // ad would end by itself.
    Seconds(3.1f);
    ASSERT_TRUE(Tap("btnSkipAd"));
    Frames(1);
    EXPECT_TRUE(skipped);
    EXPECT_FALSE(Shown("panelAd"));
}

TEST_F(OverlaysTest, TheLeaderboardListsTheBestScoresAndTheAchievementsComeInPages) {
    Open();
    auto* services = hopper::GooglePlayManager::Instance.get();
    ASSERT_TRUE(services && services->Authenticated);
    services->ShowLeaderboard("highscore");
    Frames(1);
    EXPECT_TRUE(Shown("panelLeaderboard"));
    EXPECT_TRUE(Shown("textLeaderboardEmpty"));
    ASSERT_TRUE(Tap("btnCloseLeaderboard"));
    // Reported out of order; the all-time board sorts them as 40, 12, 7, which fills row0 to row2
    // and leaves row3 hidden.
    for (long long s : {12, 40, 7}) services->ReportScore(s, "");
    services->ShowLeaderboard("highscore");
    Frames(1);
    EXPECT_TRUE(Shown("textLeaderboardEmpty")) << "it opens on today's board, where none of them was";
    ASSERT_TRUE(Tap("btnTabAllTime"));
    EXPECT_FALSE(Shown("textLeaderboardEmpty"));
    EXPECT_TRUE(Shown("row2"));
    EXPECT_FALSE(Shown("row3"));
    // Goes through the row, because TextOf takes the first object of a name in the whole world and
    // could not tell one row's label from another's.
    auto cell = [&](const char* row, const char* what) {
        return Object(row)->transform().Find(what)->gameObject().GetComponent<engine::ui::Text>()->text;
    };
    EXPECT_EQ(cell("row0", "score"), "40");
    EXPECT_EQ(cell("row2", "rank"), "3");
    ASSERT_TRUE(Tap("btnCloseLeaderboard"));
    Frames(1);
    EXPECT_FALSE(Shown("panelLeaderboard"));

    services->ShowAchievement();
    Frames(1);
    EXPECT_EQ(TextOf("textAchievementsPage"), "1 / 8");
    EXPECT_FALSE(Object("btnAchievementsPrev")->GetComponent<engine::ui::Button>()->interactable);
    ASSERT_TRUE(Tap("btnAchievementsNext"));
    EXPECT_EQ(TextOf("textAchievementsPage"), "2 / 8");
    // Index 8 heads the second page, so a page holds eight entries, and eight pages mean 57 to 64
    // achievements.
    const std::string ninth(hopper::AchievementKeys()[8]);
    EXPECT_EQ(cell("achievement0", "title"), hopper::ServiceOverlays::AchievementTitle(ninth));
}

// Needs no world, since the title is worked out from the key alone. Two key shapes are covered: an
// unlock, and a distance whose number follows a name of one or more words.
TEST(AchievementTitle, KeysReadAsGoals) {
    EXPECT_EQ(hopper::ServiceOverlays::AchievementTitle("achievement_unlock_baby_duck"),
              "Unlock the Baby Duck");
    EXPECT_EQ(hopper::ServiceOverlays::AchievementTitle("achievement_pig_1000_meters"),
              "Pig: hop 1000 in a run");
    EXPECT_EQ(hopper::ServiceOverlays::AchievementTitle("achievement_baby_duck_500_meters"),
              "Baby Duck: hop 500 in a run");
}

}  // namespace
