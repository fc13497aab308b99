/*
 * Checks how GooglePlayManager signs in, posts scores and achievements and opens the two service
 * screens, and then the achievement key tables themselves. The fake service queues each sign-in
 * and answers it in Update, so a test can act in the gap between the request and the answer. Score
 * and progress reports are answered at once. The fixture runs no frame of its own: a test that
 * needs a signed-in manager must run some first.
 */
#include "services/google_play_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/game_services.h"
#include "engine/log.h"
#include "profile/achievement_report.h"
#include "services/services_config.h"
#include "tests/services/services_fixture.h"

namespace {

using hopper::GooglePlayManager;

// Signs in when told to, on the frame after the request; records what was posted.
class FakeSocial final : public engine::GameServices {
public:
    // Read when the answer is given, not when sign-in is asked for, so changing it also decides
    // requests already waiting.
    bool succeed = true;
    int signIns = 0;
    std::vector<std::pair<long long, std::string>> scores;
    std::vector<std::pair<std::string, double>> progress;
    int leaderboardScreens = 0, achievementScreens = 0;

    void Activate(bool debugLog) override { EXPECT_TRUE(debugLog); }
    void SignIn(std::function<void(bool)> done) override {
        ++signIns;
        pending_.push_back(std::move(done));
    }
    // Stays false even after a successful sign-in, so the Authenticated flag the tests see can
    // only come from the answer passed to the SignIn callback.
    bool IsSignedIn() const override { return false; }
    // The callback is called without a check, so the manager has to pass a real one: calling an
    // empty std::function throws.
    void ReportScore(long long s, const std::string& id, std::function<void(bool)> done) override {
        scores.emplace_back(s, id);
        done(true);
    }
    void ReportProgress(const std::string& id, double p, std::function<void(bool)> done) override {
        progress.emplace_back(id, p);
        done(true);
    }
    void ShowLeaderboardUI() override { ++leaderboardScreens; }
    void ShowAchievementsUI() override { ++achievementScreens; }
    void Update(float) override {
        // The waiting callbacks are moved out before they run, so one that asks for another
        // sign-in queues it for the next Update instead of growing the list being walked.
        auto due = std::move(pending_);
        pending_.clear();
        for (auto& d : due) d(succeed);
    }

private:
    std::vector<std::function<void(bool)>> pending_;
};

class GooglePlayTest : public servicestest::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        auto fake = std::make_unique<FakeSocial>();
        social_ = fake.get();
        engine::Social::SetService(std::move(fake));
        hopper::ServicesConfig config;
        config.gameServices.leaderboard = "LB0000000000000001";
        // Builds an identifier that differs from its key, so a test can tell which of the two was
        // reported. The first 12 characters, "achievement_", are dropped and at most 15 are kept:
        // "achievement_unlock_cat" gives "ID_unlock_cat", and "achievement_hippo_1000_meters"
        // gives "ID_hippo_1000_mete".
        for (std::string_view key : hopper::AchievementKeys())
            config.gameServices.achievements.emplace_back(std::string(key),
                                                          "ID_" + std::string(key).substr(12, 15));
        hopper::InstallServicesConfig(config);
        manager_ = &world().CreateGameObject("GooglePlayManager").AddComponent<GooglePlayManager>();
        manager_->achievements.emplace_back(
            "Unlock the cat", hopper::AchievementID{"achievement_unlock_cat", "achievement_unlock_cat"});
        // This record can be found by name, but its key is not in the table, so the second step of
        // the lookup fails.
        manager_->achievements.emplace_back("Broken record",
                                            hopper::AchievementID{"no_such_key", "no_such_key"});
    }
    void TearDown() override {
        ServicesTest::TearDown();
        engine::Social::SetService(nullptr);
    }
    std::string IdOf(const std::string& key) const {
        for (const auto& [k, id] : hopper::AchievementTable())
            if (k == key) return id;
        return {};
    }
    FakeSocial* social_ = nullptr;
    GooglePlayManager* manager_ = nullptr;
};

TEST_F(GooglePlayTest, SignsInOnceBeforeItsFirstFrame) {
    EXPECT_FALSE(manager_->Authenticated);
    engine::LogCapture log;
    Frames(2);
    EXPECT_EQ(social_->signIns, 1);
    EXPECT_TRUE(manager_->Authenticated);
    // A single sign-in is expected to log this line twice.
    EXPECT_EQ(log.Count("Login successful!"), 2);
}

TEST_F(GooglePlayTest, AGameOverWhileSignedOutPostsNothingAndStartsASignIn) {
    social_->succeed = false;
    engine::LogCapture log;
    Frames(2);  // the start-up sign-in fails
    EXPECT_TRUE(log.Contains("Failed to sign in with Google Play Games."));
    // Start-up has already asked at least once, so the test looks at the increase and not at the
    // total.
    int before = social_->signIns;

    manager_->ReportScore(12, "highscore");
    EXPECT_TRUE(social_->scores.empty());
    EXPECT_EQ(social_->signIns, before + 1);

    social_->succeed = true;
    // Answers the sign-in that the refused report started. The 12 is not sent afterwards: the only
    // score that arrives is 30.
    Frames(1);
    manager_->ReportScore(30, "highscore");
    ASSERT_EQ(social_->scores.size(), 1u);
    EXPECT_EQ(social_->scores[0],
              (std::pair<long long, std::string>{30, "LB0000000000000001"}));  // the argument is not used
}

TEST_F(GooglePlayTest, UnlockAchievementReportsTheConfiguredIdentifierOfTheRecordsKey) {
    Frames(2);
    ASSERT_TRUE(manager_->Authenticated);
    engine::LogCapture log;
    manager_->UnlockAchievement("Unlock the cat");
    ASSERT_EQ(social_->progress.size(), 1u);
    EXPECT_EQ(social_->progress[0].first, IdOf("achievement_unlock_cat"));
    EXPECT_DOUBLE_EQ(social_->progress[0].second, 100.0);

    manager_->UnlockAchievement("unlock the cat");  // names compare exactly
    manager_->UnlockAchievement("Broken record");   // a key the table does not hold
    EXPECT_EQ(social_->progress.size(), 1u);
    // Two calls miss, but only one message is expected between them.
    EXPECT_EQ(log.Count("Achievement Not Found!"), 1);
}

TEST_F(GooglePlayTest, AGrantedMysteryBoxReachesTheServicesThroughTheProfilesReporter) {
    Frames(2);
    hopper::ReportAchievement("Unlock the cat");
    ASSERT_EQ(social_->progress.size(), 1u);
    EXPECT_EQ(social_->progress[0].first, IdOf("achievement_unlock_cat"));
    // From here manager_ points to a destroyed component and must not be used.
    engine::DestroyImmediate(manager_->gameObject());
    hopper::ReportAchievement("Unlock the cat");  // no manager, no report, no crash
    EXPECT_EQ(social_->progress.size(), 1u);
}

TEST_F(GooglePlayTest, AchievementsWhileSignedOutReportNothingAndStartASignIn) {
    social_->succeed = false;
    Frames(2);
    engine::LogCapture log;
    int before = social_->signIns;
    manager_->UnlockAchievement("Unlock the cat");
    manager_->UnlockAchievement("nobody");
    EXPECT_TRUE(social_->progress.empty());
    // Each call asks again, even for a name no record has, because being signed out is dealt with
    // before the name is looked up.
    EXPECT_EQ(social_->signIns, before + 2);
    EXPECT_FALSE(log.Contains("Achievement Not Found!"));  // said only when signed in
}

TEST_F(GooglePlayTest, ScreensOpenWhenSignedInAndSignInOtherwiseLogoutChangesNothing) {
    manager_->ShowLeaderboard("highscore");
    manager_->ShowAchievement();
    EXPECT_EQ(social_->leaderboardScreens + social_->achievementScreens, 0);
    // No frame has run yet, so both requests come from the two screen calls, one each.
    EXPECT_EQ(social_->signIns, 2);
    Frames(2);
    manager_->ShowLeaderboard("highscore");
    manager_->ShowAchievement();
    EXPECT_EQ(social_->leaderboardScreens, 1);
    EXPECT_EQ(social_->achievementScreens, 1);
    manager_->Logout();
    manager_->RateUs();
    EXPECT_TRUE(manager_->Authenticated);
}

TEST(AchievementKeys, FiftyEightNamesInTwoFamiliesAndTheChoicesSortedByKey) {
    const auto& keys = hopper::AchievementKeys();
    ASSERT_EQ(keys.size(), 58u);
    // The key table keeps an order of its own, with pig first and hippo last, while the choices
    // checked below are sorted by key.
    EXPECT_EQ(keys.front(), "achievement_pig_1000_meters");
    EXPECT_EQ(keys.back(), "achievement_hippo_1000_meters");
    int unlock = 0, meters = 0;
    for (std::string_view k : keys) {
        if (k.starts_with("achievement_unlock_"))
            ++unlock;
        else if (k.starts_with("achievement_") && k.ends_with("_meters"))
            ++meters;
    }
    // 20 and 38 add up to the 58 keys, so no key falls outside the two families.
    EXPECT_EQ(unlock, 20);
    EXPECT_EQ(meters, 38);

    hopper::Achievement record;
    const auto& choices = hopper::Achievement::achivements.get();
    ASSERT_EQ(choices.size(), 58u);
    EXPECT_TRUE(std::is_sorted(choices.begin(), choices.end(),
                               [](const auto& a, const auto& b) { return a.Key < b.Key; }));
    for (const auto& c : choices) EXPECT_EQ(c.Key, c.Value);
    EXPECT_EQ(std::string(hopper::AppleIds::achievement_unlock_cat), "achievement_unlock_cat");
}

}  // namespace
