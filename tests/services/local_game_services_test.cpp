/*
 * Checks LocalGameServices, which answers sign-in on the device and keeps the leaderboard and the
 * unlocked achievements as enciphered entries in the player preferences. The fixture plays the
 * part of the app: Relaunch saves, drops the client and its context, and starts new ones over the
 * same stored entries, so what a test reads afterwards has been through the store. No world runs
 * here, so the tests call the client's Update themselves. Reporting needs a signed-in player,
 * while the saved rows can be read without one.
 */
#include "services/local_game_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/context.h"
#include "engine/device_id.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/helper.h"

namespace {

using hopper::Crypto;
using hopper::LocalGameServices;
using Const = hopper::Helper::Const;

class LocalSocial : public ::testing::Test {
protected:
    LocalSocial() {
        config_.leaderboard = "LB0000000000000001";
        config_.localPlayer = "You";
        config_.achievements = {{"achievement_unlock_cat", "ID0000000000000cat"},
                                {"achievement_pig_1000_meters", "ID0000000000000pig"}};
        // The first client is built here, after the settings are filled in. A test that changes
        // config_ later calls Relaunch so that a new client starts with the change.
        Relaunch();
    }
    // A new run of the app over what the last one saved: the secure store is ready before the
    // client is asked anything, as the profile makes it.
    void Relaunch() {
        // There is no client on the first call, made by the constructor, and so nothing to save
        // yet.
        if (client_) {
            ASSERT_TRUE(engine::PlayerPrefs::Save().ok());
        }
        // The order matters: the client goes while its context is still current, and the scope
        // ends before the context it refers to is replaced. Ending the scope first also means that
        // Context::Current() below is the outer context and not the run being closed.
        client_.reset();
        in_.reset();
        app_ = std::make_unique<engine::Context>(&engine::Context::Current());  // a start of its own
        in_ = std::make_unique<engine::ContextScope>(*app_);
        // Each run gets a new storage object over the one shared shelf, which is how entries
        // outlast a run.
        engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>(shelf_));
        engine::DeviceId::Set("0badcafe0123456789abcdef01234567");
        Crypto::Init();
        client_ = std::make_unique<LocalGameServices>(config_);
    }
    // Every entry of the save as it sits in the file.
    const engine::PrefsEntries& Saved() const { return engine::PlayerPrefs::Entries(); }
    // Asks, checks that no answer came during the call, then runs one client frame by hand and
    // returns the answer. It can be used again after each Relaunch, as a new client has to sign in
    // afresh.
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
    // Members are destroyed in reverse order: client, scope, context, then shelf. That is the
    // order Relaunch uses too, so keep these declarations as they are.
    std::unique_ptr<engine::Context> app_;
    std::unique_ptr<engine::ContextScope> in_;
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
    // A kept 99 would have been the top row, so the 40 expected there shows that it was dropped.
    client_->ReportScore(99, config_.leaderboard, nullptr);  // signed out: nothing kept
    ASSERT_TRUE(SignIn());
    // Twelve scores for ten places. Sorted they are 40, 40, 12, 11, 10, 9, 8, 7, 5, 3, 2, 1, so
    // equal scores each hold a row, the tenth is 3, and 2 and 1 fall off.
    for (long long s : {5, 40, 12, 40, 3, 7, 8, 9, 10, 11, 2, 1})
        client_->ReportScore(s, config_.leaderboard, nullptr);
    // A score for another board must not reach this one, where 500 would have come first.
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
    // The cat comes first because the settings list it first, although only the pig was reported.
    EXPECT_EQ(rows[0].key, "achievement_unlock_cat");
    EXPECT_FALSE(rows[0].unlocked);
    EXPECT_EQ(rows[1].key, "achievement_pig_1000_meters");
    EXPECT_TRUE(rows[1].unlocked);
    // The stored text holds one identifier: the repeated report added nothing and the unknown one
    // was not kept.
    EXPECT_EQ(Crypto::GetString(Const::KEY_ACHIEVEMENTS()), "[\"ID0000000000000pig\"]");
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
    std::string kept;
    // Three kinds of damage: text that is not JSON, JSON that is a list and not an object, and a
    // proper board whose row has a number for the player and no score.
    for (const char* damaged : {"{not json", "[1,2]", "{\"LB0000000000000001\": [{\"player\": 3}]}"}) {
        ASSERT_TRUE(Crypto::SetString(Const::KEY_LEADERBOARD(), damaged));
        engine::LogCapture log;
        // The client is not relaunched between cases, so it has to read the entry again on each
        // request to notice the new damage.
        EXPECT_TRUE(client_->Leaderboard().empty()) << damaged;
        EXPECT_TRUE(log.Contains("damaged")) << damaged;
        // Damaged texts are collected and none replaces an earlier one: after the second case the
        // entry holds "{not json", a line break and "[1,2]".
        kept += (kept.empty() ? "" : "\n") + std::string(damaged);
        EXPECT_EQ(Crypto::GetString(Const::KEY_DAMAGED("LEADERBOARD")), kept);
    }
    ASSERT_TRUE(SignIn());
    client_->ReportScore(4, config_.leaderboard, nullptr);
    ASSERT_EQ(client_->Leaderboard().size(), 1u);
}

TEST_F(LocalSocial, TheTableAndTheUnlockedSetAreKeptEncipheredLikeEveryValue) {
    ASSERT_TRUE(SignIn());
    client_->ReportScore(1234, config_.leaderboard, nullptr);
    client_->ReportProgress("ID0000000000000cat", 100.0, nullptr);
    for (const auto& [name, value] : Saved()) {
        EXPECT_EQ(name.find("LocalGameServices"), std::string::npos) << name;
        EXPECT_EQ(value.find("1234"), std::string::npos) << name;
        EXPECT_EQ(value.find("ID0000000000000cat"), std::string::npos) << name;
        EXPECT_EQ(value.find("You"), std::string::npos) << name;
    }
    // Unreadable entries alone would not prove much, so a new run must also get the same score and
    // achievement back.
    Relaunch();
    ASSERT_EQ(client_->Leaderboard().size(), 1u);
    EXPECT_EQ(client_->Leaderboard()[0].score, 1234);
    EXPECT_TRUE(client_->IsUnlocked("ID0000000000000cat"));
}

// A save written before the move: the table and the set in the clear, a damaged copy beside them.
TEST_F(LocalSocial, AnOlderSavesPlainEntriesAreMovedOnceWithNothingLost) {
    // Written straight to the preferences, without Crypto, as plain text. The Relaunch below saves
    // the entries and hands them to a new client.
    engine::PlayerPrefs::SetString(LocalGameServices::kOldScoresEntry,
                                   R"({"LB0000000000000001": [{"player": "You", "score": 70},)"
                                   R"( {"player": "You", "score": 9}]})");
    engine::PlayerPrefs::SetString(LocalGameServices::kOldAchievementsEntry, R"(["ID0000000000000pig"])");
    engine::PlayerPrefs::SetString(std::string(LocalGameServices::kOldScoresEntry) + ".damaged", "{half");
    Relaunch();
    ASSERT_TRUE(SignIn());  // a frame of the client: the move happens here
    for (const auto& [name, value] : Saved())
        EXPECT_EQ(name.find("LocalGameServices"), std::string::npos) << name;
    client_->ReportScore(30, config_.leaderboard, nullptr);
    client_->ReportProgress("ID0000000000000cat", 100.0, nullptr);
    Relaunch();
    std::vector<long long> scores;
    for (const auto& r : client_->Leaderboard()) scores.push_back(r.score);
    // The 30 reported after the move lands between the two old scores, so moved and new rows form
    // one table.
    EXPECT_EQ(scores, (std::vector<long long>{70, 30, 9}));
    EXPECT_TRUE(client_->IsUnlocked("ID0000000000000pig"));
    EXPECT_TRUE(client_->IsUnlocked("ID0000000000000cat"));
    EXPECT_EQ(Crypto::GetString(Const::KEY_DAMAGED("LEADERBOARD")), "{half");
}

TEST_F(LocalSocial, APlainEntryStaysUntilTheSecureStoreCanTakeIt) {
    // A start whose secure store is not ready yet: nothing can be enciphered.
    ASSERT_TRUE(engine::PlayerPrefs::Save().ok());
    // Opened inside the fixture's own context, with preferences attached but Crypto::Init not yet
    // called. The fixture's client is used as it is and works on whichever context is current.
    engine::Context start(&engine::Context::Current());
    engine::ContextScope in(start);
    engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>(shelf_));
    engine::DeviceId::Set("0badcafe0123456789abcdef01234567");
    engine::PlayerPrefs::SetString(LocalGameServices::kOldAchievementsEntry, R"(["ID0000000000000pig"])");
    client_->Update(0.0f);
    // Removing the plain entry before an enciphered copy can be written would lose the unlocked
    // achievement, so this Update must leave it alone.
    EXPECT_TRUE(engine::PlayerPrefs::HasKey(LocalGameServices::kOldAchievementsEntry));
    Crypto::Init();
    // The same call as before. Only the secure store has changed, and now the entry is moved and
    // the plain one removed.
    client_->Update(0.0f);
    EXPECT_FALSE(engine::PlayerPrefs::HasKey(LocalGameServices::kOldAchievementsEntry));
    EXPECT_TRUE(client_->IsUnlocked("ID0000000000000pig"));
}

}  // namespace
