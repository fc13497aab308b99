#include "services/local_game_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/log.h"
#include "engine/prefs.h"

namespace {

using hopper::LocalGameServices;

class LocalSocial : public ::testing::Test {
protected:
    LocalSocial() {
        config_.leaderboard = "LB0000000000000001";
        config_.localPlayer = "You";
        config_.achievements = {{"achievement_unlock_cat", "ID0000000000000cat"},
                                {"achievement_pig_1000_meters", "ID0000000000000pig"}};
        Relaunch();
    }
    ~LocalSocial() override { engine::PlayerPrefs::ResetForTests(); }
    // A new run of the app over what the last one saved.
    void Relaunch() {
        if (client_) ASSERT_TRUE(engine::PlayerPrefs::Save().ok());
        engine::PlayerPrefs::ResetForTests();
        engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>(shelf_));
        client_ = std::make_unique<LocalGameServices>(config_);
    }
    bool SignIn() {
        bool answer = false, answered = false;
        client_->SignIn([&](bool ok) { answer = ok, answered = true; });
        EXPECT_FALSE(answered);  // answers come on the next frame
        client_->Update(1.0f / 60.0f);
        EXPECT_TRUE(answered);
        return answer;
    }
    hopper::GameServicesConfig config_;
    std::shared_ptr<engine::MemoryPrefsStorage::Shelf> shelf_ =
        std::make_shared<engine::MemoryPrefsStorage::Shelf>();
    std::unique_ptr<LocalGameServices> client_;
};

TEST_F(LocalSocial, SignInSucceedsForTheLocalPlayerUnlessForcedToFail) {
    config_.forceSignInFailure = true;
    Relaunch();
    EXPECT_FALSE(SignIn());
    EXPECT_FALSE(client_->IsSignedIn());
    config_.forceSignInFailure = false;
    Relaunch();
    EXPECT_TRUE(SignIn());
    EXPECT_TRUE(client_->IsSignedIn());
}

TEST_F(LocalSocial, ScoresFormASavedTableOfTheBestTen) {
    client_->ReportScore(99, config_.leaderboard, nullptr);  // signed out: nothing kept
    ASSERT_TRUE(SignIn());
    for (long long s : {5, 40, 12, 40, 3, 7, 8, 9, 10, 11, 2, 1})
        client_->ReportScore(s, config_.leaderboard, nullptr);
    client_->ReportScore(500, "another-board", nullptr);
    Relaunch();
    auto rows = client_->Leaderboard();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].score, 40);
    EXPECT_EQ(rows[0].player, "You");
    EXPECT_EQ(rows[0].rank, 1);
    EXPECT_EQ(rows[1].score, 40);
    EXPECT_EQ(rows[9].score, 3);
    EXPECT_EQ(rows[9].rank, 10);
}

TEST_F(LocalSocial, AchievementsAreASavedSetListedInTableOrder) {
    ASSERT_TRUE(SignIn());
    bool ok = true;
    client_->ReportProgress("ID0000000000000pig", 100.0, [&](bool r) { ok = r; });
    client_->ReportProgress("ID0000000000000pig", 100.0, nullptr);  // once is enough
    client_->ReportProgress("IDunknown", 100.0, nullptr);
    client_->Update(0.0f);
    EXPECT_TRUE(ok);
    Relaunch();
    auto rows = client_->Achievements();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, "achievement_unlock_cat");
    EXPECT_FALSE(rows[0].unlocked);
    EXPECT_EQ(rows[1].key, "achievement_pig_1000_meters");
    EXPECT_TRUE(rows[1].unlocked);
    EXPECT_EQ(engine::PlayerPrefs::GetString(LocalGameServices::kAchievementsEntry),
              "[\"ID0000000000000pig\"]");
}

TEST_F(LocalSocial, TheScreensOpenOnlyForASignedInPlayer) {
    client_->ShowLeaderboardUI();
    EXPECT_EQ(client_->screen(), LocalGameServices::Screen::None);
    ASSERT_TRUE(SignIn());
    client_->ShowAchievementsUI();
    EXPECT_EQ(client_->screen(), LocalGameServices::Screen::Achievements);
    client_->ShowLeaderboardUI();
    EXPECT_EQ(client_->screen(), LocalGameServices::Screen::Leaderboard);
    client_->CloseScreen();
    EXPECT_EQ(client_->screen(), LocalGameServices::Screen::None);
}

TEST_F(LocalSocial, ADamagedTableIsKeptAsideAndTheGameGoesOn) {
    for (const char* damaged : {"{not json", "[1,2]", "{\"LB0000000000000001\": [{\"player\": 3}]}"}) {
        engine::PlayerPrefs::SetString(LocalGameServices::kScoresEntry, damaged);
        engine::LogCapture log;
        EXPECT_TRUE(client_->Leaderboard().empty()) << damaged;
        EXPECT_TRUE(log.Contains("damaged")) << damaged;
        EXPECT_EQ(engine::PlayerPrefs::GetString(std::string(LocalGameServices::kScoresEntry) + ".damaged"),
                  damaged);
    }
    ASSERT_TRUE(SignIn());
    client_->ReportScore(4, config_.leaderboard, nullptr);
    ASSERT_EQ(client_->Leaderboard().size(), 1u);
}

}  // namespace
