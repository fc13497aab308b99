// The whole game from its main menu, as a scripted headless run of the real binary: choose a
// character, play and die, back to the menu, turn the wheel, mute the sound. Checked through the
// event lines and through the values the run left in its store.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/device_id.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "platform/file_device_id.h"
#include "platform/file_prefs_storage.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/helper.h"
#include "tests/support/played_before.h"

namespace {

using nlohmann::json;

struct GameRun {
    int code = -1;
    std::vector<json> events;
    std::string text;
    std::vector<json> Of(const std::string& type) const {
        std::vector<json> out;
        for (const json& e : events)
            if (e.value("event", "") == type) out.push_back(e);
        return out;
    }
};

GameRun Play(const std::string& dataDir, const std::string& taps, const std::string& scene = "InMenuV2") {
    const std::string cmd = std::string(HOPPER_BINARY) + " --headless --seed 5 --events --data-dir " +
                            dataDir + " --scene " + scene + " --taps \"" + taps + "\" 2>/dev/null";
    GameRun run;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) run.text.append(buf, n);
    run.code = pclose(p);
    size_t start = 0;
    while (start < run.text.size()) {
        size_t end = run.text.find('\n', start);
        if (end == std::string::npos) end = run.text.size();
        json line = json::parse(run.text.substr(start, end - start), nullptr, false);
        if (!line.is_discarded()) run.events.push_back(std::move(line));
        start = end + 1;
    }
    return run;
}

// What the run saved, read back through the secure store the way the game reads it.
struct Saved {
    int coins = -1, selected = -1, muted = -1;
    std::string spinRecord;
};
Saved ReadSaved(const std::string& dataDir) {
    engine::World reader;  // a start of the game of its own: nothing read before carries over
    platform::InstallFileDeviceId(dataDir);
    platform::AttachFilePrefs(dataDir);
    Saved s;
    if (hopper::LoadCipherConfig().ok()) {
        hopper::Crypto::Init();
        using Const = hopper::Helper::Const;
        s.coins = hopper::Crypto::GetInt(Const::KEY_COIN(), -1);
        s.selected = hopper::Crypto::GetInt(Const::KEY_CHARACTER_SELECTED(), -1);
        s.muted = hopper::Crypto::GetInt(Const::KEY_MUTE_AUDIO(), -1);
        s.spinRecord = hopper::Crypto::GetString(Const::KEY_SPIN_COUNTER(), "");
    }
    return s;
}

TEST(GameBinary, FromTheMenuThroughARunTheWheelAndTheSettings) {
    testsupport::TempDir data;
    // The splash lasts three seconds; each tap is followed by a frame without a finger.
    const std::string taps =
        "w3.2 @btnSelect w0.5 @btnCloseInfoTutorial w0.3 R w4 @btnContinue w0.5 @btnSpin w0.5 @spinButton w2.5 @continueButton w0.5 "
        "@btnSetting w0.5 @toggleSound w0.3";
    GameRun run = Play(data.str(), taps);
    ASSERT_EQ(run.code, 0) << run.text;

    std::vector<std::string> scenes;
    for (const json& e : run.Of("scene")) scenes.push_back(e["name"]);
    EXPECT_EQ(scenes, (std::vector<std::string>{"InMenuV2", "InGame", "InMenuV2", "InSpin", "InMenuV2",
                                                "InSetting"}));

    auto states = run.Of("state");
    ASSERT_GE(states.size(), 2u) << run.text;
    EXPECT_EQ(states.front()["state"], "Playing");
    EXPECT_EQ(states.back()["state"], "GameOver");
    ASSERT_EQ(run.Of("select").size(), 1u);
    EXPECT_EQ(run.Of("select")[0]["index"], 0);

    // Coins: what the run picked up, any box it opened, and the wheel's prize, all kept.
    int picked = 0, fromBoxes = 0;
    for (const json& e : run.Of("coin")) picked = e["coin"];
    for (const json& e : run.Of("box")) fromBoxes += e.value("coins", 0);
    auto spins = run.Of("spin");
    ASSERT_EQ(spins.size(), 1u) << run.text;
    const int prize = spins[0]["prize"];
    EXPECT_TRUE(prize == 0 || prize == 5 || prize == 10 || prize == 15);
    EXPECT_EQ(spins[0]["coins"], picked + fromBoxes + prize);
    ASSERT_EQ(run.Of("mute").size(), 1u);
    EXPECT_EQ(run.Of("mute")[0]["muted"], true);

    Saved saved = ReadSaved(data.str());
    EXPECT_EQ(saved.coins, picked + fromBoxes + prize);
    EXPECT_EQ(saved.selected, 0);
    EXPECT_EQ(saved.muted, 1);
    // The wheel spent the only token: the record counts none left ("<time>?0?1?60").
    EXPECT_NE(saved.spinRecord.find("?0?1?60"), std::string::npos) << saved.spinRecord;
}

int SpinPrizes(const GameRun& run) {
    int coins = 0;
    for (const json& e : run.Of("spin")) coins += e["prize"].get<int>();
    return coins;
}

// A player who has spent the token and goes on trying: through both menus and straight onto the
// wheel, tapping everything there is. Nothing is paid; the one turn that had a token paid once.
TEST(GameBinary, TheWheelPaysOnlyForATokenWhateverIsTapped) {
    testsupport::TempDir data;
    // The one token, with the back button, both halves, Escape and Space hammered during the turn.
    GameRun first = Play(data.str(),
                         "w0.3 @spinButton w0.2 @backButton L R E S @backButton w0.3 @backButton w2.5 "
                         "@continueButton",
                         "InSpin");
    ASSERT_EQ(first.code, 0) << first.text;
    ASSERT_EQ(first.Of("spin").size(), 1u) << first.text;
    EXPECT_EQ(first.Of("spin")[0]["tokenSpent"], true);
    EXPECT_EQ(first.Of("scene").size(), 2u) << "the wheel was left only after the prize";
    const int paid = SpinPrizes(first);
    EXPECT_EQ(ReadSaved(data.str()).coins, paid);

    struct Try {
        const char* scene;
        const char* taps;
    };
    const Try tries[] = {
        {"InMenuV2", "w3.2 @btnSpin w0.5 @btnCloseSpinInfoTime w0.3 @btnSpin w0.5"},
        {"InMenu", "w0.5 @btnSpin w0.5 @btnCloseSpinInfoTime w0.3 @btnSpin w0.5"},
        {"InSpin", "w0.5 @backButton w0.5"},
    };
    for (const Try& t : tries) {
        SCOPED_TRACE(t.scene);
        GameRun run = Play(data.str(), t.taps, t.scene);
        ASSERT_EQ(run.code, 0) << run.text;
        EXPECT_TRUE(run.Of("spin").empty()) << run.text;
        for (const json& e : run.Of("scene"))
            EXPECT_TRUE(e["name"] != "InSpin" || t.scene == std::string("InSpin"));
        EXPECT_EQ(ReadSaved(data.str()).coins, paid);
    }
    // Straight onto the wheel, the spin button is not there to tap.
    GameRun direct = Play(data.str(), "w0.5 @spinButton w3", "InSpin");
    EXPECT_NE(direct.code, 0);
    EXPECT_TRUE(direct.Of("spin").empty());
    EXPECT_EQ(ReadSaved(data.str()).coins, paid);
}

// What the save file holds after a session that touches every kind of value (a run with its score
// on the leaderboard and an achievement, the wheel, an unlock attempt, the sound switch): entry
// names that only the game can read, and values that only the game can read, beside the two plain
// names the game allows (the install number's and the music switch's, both with enciphered values).
TEST(GameBinary, TheSaveFileHoldsNothingReadable) {
    testsupport::TempDir data;
    GameRun run = Play(data.str(),
                       "w3.2 @btnSelect w0.5 R w0.3 R w4 @btnContinue w0.5 @btnSpin w0.5 @spinButton w2.5 "
                       "@continueButton w0.5 @btnSetting w0.5 @toggleSound w0.3");
    ASSERT_EQ(run.code, 0) << run.text;
    ASSERT_FALSE(run.Of("score_report").empty()) << run.text;

    engine::World reader;
    platform::InstallFileDeviceId(data.str());
    platform::AttachFilePrefs(data.str());
    ASSERT_TRUE(hopper::LoadCipherConfig().ok());
    hopper::Crypto::Init();
    const engine::PrefsEntries entries = engine::PlayerPrefs::Entries();
    EXPECT_GE(entries.size(), 8u);
    int plainNames = 0;
    for (const auto& [name, value] : entries) {
        SCOPED_TRACE(name);
        const bool plain = name == hopper::Crypto::RandKey() || name == "MusicPreference";
        plainNames += plain;
        if (!plain) {
            EXPECT_TRUE(hopper::Helper::Encrypt::DecryptString(name).ok()) << "a readable name";
        }
        if (name != hopper::Crypto::RandKey()) {
            EXPECT_TRUE(hopper::Crypto::Decrypt(value).ok()) << "a readable value: " << value;
        }
    }
    EXPECT_GE(plainNames, 1);
    // The leaderboard is among them, and reads back through the store.
    EXPECT_NE(hopper::Crypto::GetString(hopper::Helper::Const::KEY_LEADERBOARD()).find("score"),
              std::string::npos);
}

// A newcomer's first run waits behind the tutorial card: taps there close it and are no hop, and the
// run starts with the next tap. Closed once (by a tap anywhere or by its button), it never comes back.
// A tap on a widget that is not shown ends a scripted run with an error, which is how these runs see
// whether the card is up.
TEST(GameBinary, TheFirstRunWaitsBehindTheTutorialAndTheClosingTapIsNoHop) {
    struct Case {
        const char* close;  // what closes the card
    };
    for (const Case c : {Case{"R"}, Case{"L"}, Case{"@btnCloseInfoTutorial"}}) {
        SCOPED_TRACE(c.close);
        testsupport::TempDir data;
        // Three seconds behind the card: longer than the idle timer, and nothing happens.
        GameRun first = Play(data.str(), std::string("w3 ") + c.close + " w0.5 R w0.5", "InGame");
        ASSERT_EQ(first.code, 0) << first.text;
        auto states = first.Of("state");
        ASSERT_EQ(states.size(), 1u) << first.text;
        EXPECT_EQ(states[0]["state"], "Playing");
        // The closing tap went down on frame 181 and was lifted on 182; the hop's tap is 30 frames on.
        EXPECT_EQ(states[0]["frame"], 212) << "the run starts with the tap after the closing one";
        auto hops = first.Of("hop");
        ASSERT_EQ(hops.size(), 1u) << first.text;
        EXPECT_EQ(hops[0]["score"], 1);
        EXPECT_TRUE(first.Of("die").empty()) << first.text;

        GameRun next = Play(data.str(), "@btnCloseInfoTutorial", "InGame");
        EXPECT_NE(next.code, 0) << "the card is gone for good";
        GameRun played = Play(data.str(), "R w0.5", "InGame");
        ASSERT_EQ(played.Of("hop").size(), 1u) << "the first tap of a later run hops";
        EXPECT_EQ(played.Of("state")[0]["frame"], 1);
    }
}

TEST(GameBinary, RetryOnTheGameOverPanelStartsAFreshRun) {
    testsupport::PlayedBeforeDir data;
    ASSERT_TRUE(data.ready());
    GameRun run = Play(data.str(), "R w5 @btnRetry w0.5 R w0.5", "InGame");
    ASSERT_EQ(run.code, 0) << run.text;
    std::vector<std::string> scenes;
    for (const json& e : run.Of("scene")) scenes.push_back(e["name"]);
    EXPECT_EQ(scenes, (std::vector<std::string>{"InGame", "InGame"}));
    auto states = run.Of("state");
    ASSERT_GE(states.size(), 3u) << run.text;
    EXPECT_EQ(states[1]["state"], "GameOver");
    EXPECT_EQ(states[2]["state"], "Playing") << "the new run starts with its first hop";
    EXPECT_EQ(states[2]["score"], 0);
}

}  // namespace
