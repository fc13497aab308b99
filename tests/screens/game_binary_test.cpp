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
#include "platform/file_device_id.h"
#include "platform/file_prefs_storage.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/helper.h"
#include "tests/support/temp_dir.h"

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

GameRun Play(const std::string& dataDir, const std::string& taps) {
    const std::string cmd = std::string(HOPPER_BINARY) + " --headless --seed 5 --events --data-dir " +
                            dataDir + " --taps \"" + taps + "\" 2>/dev/null";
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
    engine::PlayerPrefs::ResetForTests();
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
    engine::PlayerPrefs::ResetForTests();
    hopper::Crypto::ResetForTests();
    hopper::Helper::ResetForTests();
    hopper::ResetCipherSettingsForTests();
    return s;
}

TEST(GameBinary, FromTheMenuThroughARunTheWheelAndTheSettings) {
    testsupport::TempDir data;
    // The splash lasts three seconds; each tap is followed by a frame without a finger.
    const std::string taps =
        "w3.2 @btnSelect w0.5 R w4 @btnContinue w0.5 @btnSpin w0.5 @spinButton w2.5 @continueButton w0.5 "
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

}  // namespace
