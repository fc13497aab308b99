// Headless sessions of the real game binary: what the services do across several runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/played_before.h"

namespace {

using nlohmann::json;

std::vector<json> Session(const std::string& args) {
    testsupport::PlayedBeforeDir data;
    EXPECT_TRUE(data.ready());
    const std::string cmd = std::string(HOPPER_BINARY) + " --headless --scene InGame --events --data-dir " +
                            data.str() + " " + args + " 2>/dev/null";
    std::string text;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << cmd;
    std::vector<json> events;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        json line = json::parse(text.substr(start, end - start), nullptr, false);
        if (!line.is_discarded()) events.push_back(std::move(line));
        start = end + 1;
    }
    return events;
}

TEST(ServicesRun, SixRunsShowAnInterstitialAfterTheThirdAndTheSixthGameOver) {
    std::string taps;
    // Each run: a hop, standing still until the ground or the eagle takes the character, Space.
    // The interstitial after the third stops the game for its 5 s, so that run waits it out.
    for (int i = 0; i < 6; ++i) taps += i == 2 ? "R w4 S w6.5 " : "R w4 S w1.5 ";
    auto events = Session("--seed 3 --taps \"" + taps + "\"");

    int gameOvers = 0;
    std::vector<int> shownAfter;  // the game over each interstitial follows
    int reports = 0;
    for (const json& e : events) {
        if (e["event"] == "state" && e["state"] == "GameOver") ++gameOvers;
        if (e["event"] == "score_report") {
            ++reports;
            EXPECT_TRUE(e["posted"].get<bool>());  // signed in at start-up
        }
        if (e["event"] == "ad" && e["result"] == "Shown") {
            EXPECT_EQ(e["kind"], "interstitial");
            EXPECT_EQ(e["placement"], "Interstitial_Android");
            shownAfter.push_back(gameOvers);
        }
    }
    ASSERT_EQ(gameOvers, 6);
    EXPECT_EQ(reports, 6);
    EXPECT_EQ(shownAfter, (std::vector<int>{3, 6}));
}

}  // namespace
