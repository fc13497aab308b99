// Scripted headless runs of the real game binary: what a player sees of a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/played_before.h"

namespace {

using nlohmann::json;

struct RunLog {
    std::string text;
    std::vector<json> events;
    std::vector<json> Of(const std::string& type) const {
        std::vector<json> out;
        for (const json& e : events)
            if (e.value("event", "") == type) out.push_back(e);
        return out;
    }
};

// A player who has played before (the tutorial card is closed) unless `firstRun`.
RunLog RunGame(const std::string& args, bool firstRun = false) {
    testsupport::TempDir data;
    if (!firstRun) {
        EXPECT_TRUE(testsupport::CloseTutorialOnce(data.str()));
    }
    const std::string cmd = std::string(HOPPER_BINARY) + " --headless --scene InGame --events --data-dir " +
                            data.str() + " " + args + " 2>/dev/null";
    RunLog log;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return log;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) log.text.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << cmd;
    size_t start = 0;
    while (start < log.text.size()) {
        size_t end = log.text.find('\n', start);
        if (end == std::string::npos) end = log.text.size();
        json line = json::parse(log.text.substr(start, end - start), nullptr, false);
        if (!line.is_discarded()) log.events.push_back(std::move(line));
        start = end + 1;
    }
    return log;
}

TEST(RunBinary, FirstTapStartsTheRunAndHops) {
    RunLog log = RunGame("--seed 5 --taps \"w0.5 R w0.5\"");
    auto states = log.Of("state");
    ASSERT_FALSE(states.empty()) << log.text;
    EXPECT_EQ(states[0]["state"], "Playing");
    EXPECT_EQ(states[0]["score"], 0);
    EXPECT_EQ(states[0]["coin"], 0);
    EXPECT_EQ(states[0]["frame"], 31);  // the tap's own frame
    auto hops = log.Of("hop");
    ASSERT_FALSE(hops.empty()) << log.text;
    EXPECT_EQ(hops[0]["score"], 1);
    EXPECT_EQ(hops[0]["x"], 3);  // from the middle of the first row, one cell to the right (+z)
    EXPECT_EQ(hops[0]["z"], -2);
    EXPECT_EQ(hops[0]["frame"], 40);  // 0.15 s of motion and the closing step
}

TEST(RunBinary, EveryCompletedHopRaisesTheScoreByOne) {
    RunLog log = RunGame("--seed 11 --taps \"R w0.3 L w0.3 R w0.3 L w0.3 R w0.3 L w0.3\"");
    auto hops = log.Of("hop");
    ASSERT_FALSE(hops.empty()) << log.text;
    for (size_t i = 0; i < hops.size(); ++i) EXPECT_EQ(hops[i]["score"], static_cast<int>(i) + 1) << log.text;
    // Each hop lands one row further: x + z grows by one.
    for (size_t i = 1; i < hops.size(); ++i)
        EXPECT_EQ(hops[i]["x"].get<int>() + hops[i]["z"].get<int>(),
                  hops[i - 1]["x"].get<int>() + hops[i - 1]["z"].get<int>() + 1);
}

TEST(RunBinary, StandingStillEndsTheRunOnTheGroundOrWithTheEagle) {
    for (int seed : {1, 2, 3, 4}) {
        SCOPED_TRACE(seed);
        RunLog log = RunGame("--seed " + std::to_string(seed) + " --taps \"R w3\"");
        auto hops = log.Of("hop");
        auto deaths = log.Of("die");
        ASSERT_EQ(hops.size(), 1u) << log.text;
        ASSERT_EQ(deaths.size(), 1u) << log.text;
        const std::string cause = deaths[0]["cause"];
        EXPECT_TRUE(cause == "ground" || cause == "eagle") << cause;
        // Two seconds after the landing processing that follows the hop.
        EXPECT_EQ(deaths[0]["frame"].get<int>() - hops[0]["frame"].get<int>(), 121) << log.text;
    }
}

// The board of a seed as the game lays it out before the first hop: kind by cell.
std::map<std::pair<int, int>, std::string> BoardOf(int seed) {
    testsupport::TempDir dir;
    RunLog log =
        RunGame("--seed " + std::to_string(seed) + " --frames 2 --dump-board " + (dir / "board.json"), true);
    std::map<std::pair<int, int>, std::string> kinds;
    json board = json::parse(testsupport::ReadFile(dir / "board.json"), nullptr, false);
    if (board.is_discarded()) return kinds;
    for (const json& row : board["rows"])
        for (const json& c : row["cells"]) kinds[{c["x"].get<int>(), c["z"].get<int>()}] = c["kind"];
    return kinds;
}

// Seven hops to the left from the middle of a seven-cell board: the seventh leaves the strip.
TEST(RunBinary, SteppingOffTheStripIsAFall) {
    int seed = 0;
    for (int s = 1; s <= 40 && !seed; ++s) {
        auto kinds = BoardOf(s);
        bool clear = !kinds.empty();
        for (int i = 1; i <= 6; ++i) clear = clear && kinds[{3 + i, -3}] == "safe";
        clear = clear && !kinds.count({10, -3});  // and nothing at all beyond the edge
        if (clear) seed = s;
    }
    ASSERT_NE(seed, 0) << "no seed in 1..40 gives six plain cells to the left of the spawn";
    std::string taps;
    for (int i = 0; i < 7; ++i) taps += "L w0.3 ";
    RunLog log = RunGame("--seed " + std::to_string(seed) + " --taps \"" + taps + "\"");
    auto hops = log.Of("hop");
    auto deaths = log.Of("die");
    ASSERT_EQ(hops.size(), 7u) << log.text;
    ASSERT_EQ(deaths.size(), 1u) << log.text;
    EXPECT_EQ(deaths[0]["cause"], "fall") << log.text;
    EXPECT_EQ(deaths[0]["x"], 10);
    EXPECT_EQ(deaths[0]["z"], -3);
}

TEST(RunBinary, SpaceReloadsTheSceneOneSecondLater) {
    RunLog log = RunGame("--seed 8 --taps \"R w0.5 S w1.5 L w0.5\"");
    auto scenes = log.Of("scene");
    ASSERT_EQ(scenes.size(), 2u) << log.text;
    // S goes down on frame 32; one second of game time later the scene comes back.
    EXPECT_EQ(scenes[1]["frame"], 92) << log.text;
    // The new run starts from nothing: Playing with 0, and its first hop scores 1 again.
    auto states = log.Of("state");
    auto hops = log.Of("hop");
    ASSERT_GE(hops.size(), 2u) << log.text;
    EXPECT_EQ(hops.back()["score"], 1);
    bool fresh = false;
    for (const json& s : states)
        if (s["frame"].get<int>() > 92 && s["state"] == "Playing") fresh = s["score"] == 0 && s["coin"] == 0;
    EXPECT_TRUE(fresh) << log.text;
}

TEST(RunBinary, SameSeedAndScriptGiveTheSameLogByteForByte) {
    const std::string args = "--seed 42 --taps \"R w0.3 L w0.3 L w0.3 R w2.5 S w1.2 R w0.3 L w3\"";
    RunLog a = RunGame(args);
    RunLog b = RunGame(args);
    ASSERT_FALSE(a.text.empty());
    EXPECT_EQ(a.text, b.text);
}

}  // namespace
