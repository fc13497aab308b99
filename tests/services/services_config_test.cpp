/*
 * Checks the loading of the services config, first on the real data file and then on copies with
 * one thing broken in each. A broken copy is turned back into text and parsed again, so it takes
 * the same route as file content. Errors come back as results carrying a message, and the tests
 * compare that message to see that it names both the file and the field.
 */
#include "services/services_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/asset_reader.h"

namespace {

using nlohmann::json;

// Returns a new document on each call, so a caller may damage its copy without affecting the next.
json Shipped() {
    auto loaded = hopper::LoadServicesConfig();
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    // Read the file itself too, so each case below breaks exactly one field of the real thing.
    auto text = engine::Assets::ReadText("data/config.json");
    return json::parse(text.value());
}

TEST(ServicesConfig, TheShippedFileHoldsAGameIdALeaderboardAndAll58Identifiers) {
    auto c = hopper::LoadServicesConfig();
    ASSERT_TRUE(c.ok()) << c.error();
    EXPECT_EQ(c->ads.gameId.size(), 7u);
    // True marks a rewarded placement. at() throws if the placement is missing, so a renamed one
    // fails the test too.
    EXPECT_TRUE(c->ads.placements.at("Rewarded_Android"));
    EXPECT_FALSE(c->ads.placements.at("Interstitial_Android"));
    EXPECT_FALSE(c->ads.forceReady);
    // Holds no value unless the file sets one, so the shipped game plays ads to their real result.
    EXPECT_FALSE(c->ads.forceResult);
    EXPECT_EQ(c->gameServices.leaderboard.size(), 18u);
    ASSERT_EQ(c->gameServices.achievements.size(), 58u);
    // The order must match too. The JSON library sorts object members by name, which would put
    // hippo before pig, so the loader has to arrange the pairs by the key list.
    for (size_t i = 0; i < 58; ++i)
        EXPECT_EQ(c->gameServices.achievements[i].first, hopper::AchievementKeys()[i]);
}

TEST(ServicesConfig, ABrokenFieldIsNamedWithTheFile) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas below captures anything.
        void (*breakIt)(json&);
        const char* message;
    };
    // The first two cases differ on purpose: one is text of the wrong length, the other has seven
    // digits but is a number. The typo and extra key cases leave the valid fields in place, which
    // shows that unknown names are refused and not skipped.
    const Case cases[] = {
        {"short id", [](json& d) { d["ads"]["gameId"] = "12345"; }, "ads.gameId must be a text of 7 digits"},
        {"number id", [](json& d) { d["ads"]["gameId"] = 4012873; }, "ads.gameId must be a text of 7 digits"},
        {"no ads", [](json& d) { d.erase("ads"); }, "missing object \"ads\""},
        {"bad kind", [](json& d) { d["ads"]["placements"]["Rewarded_Android"] = "video"; },
         "ads.placements.Rewarded_Android must be"},
        {"negative", [](json& d) { d["ads"]["readySeconds"] = -1; }, "ads.readySeconds must be between"},
        {"forced", [](json& d) { d["ads"]["forceResult"] = "Won"; }, "ads.forceResult must be"},
        {"typo", [](json& d) { d["ads"]["gameID"] = "1"; }, "ads.gameID is not an ads setting"},
        {"leaderboard", [](json& d) { d["gameServices"]["leaderboard"] = "short"; },
         "gameServices.leaderboard must be"},
        {"missing key", [](json& d) { d["gameServices"]["achievements"].erase("achievement_unlock_cat"); },
         "gameServices.achievements.achievement_unlock_cat is missing"},
        {"extra key", [](json& d) { d["gameServices"]["achievements"]["achievement_unlock_dragon"] = "x"; },
         "gameServices.achievements.achievement_unlock_dragon is not an achievement key name"},
        {"bad id", [](json& d) { d["gameServices"]["achievements"]["achievement_hippo_1000_meters"] = "12"; },
         "gameServices.achievements.achievement_hippo_1000_meters must be"},
    };
    for (const Case& c : cases) {
        // Starts again from the intact file, so each message can come only from this case's
        // change.
        json doc = Shipped();
        c.breakIt(doc);
        auto r = hopper::ParseServicesConfig(doc.dump(), "config.json");
        ASSERT_FALSE(r.ok()) << c.what;
        // Searches for the text instead of comparing it whole, so the message may go on after the
        // expected part, for example with the allowed range.
        EXPECT_NE(r.error().find(std::string("config.json: ") + c.message), std::string::npos)
            << c.what << ": " << r.error();
    }
    // Text that is not JSON at all must also come back as a failed result; an exception escaping
    // here would fail the test.
    EXPECT_FALSE(hopper::ParseServicesConfig("{", "config.json").ok());
}

}  // namespace
