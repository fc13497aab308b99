// Recorded runs through the real binary: the golden table plays back byte for byte, a run recorded
// with a well-used profile is the run a fresh one records, verification catches edited claims and
// taps, and a damaged file is one line and exit code 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "replay/replay.h"
#include "tests/support/played_before.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kDir = std::string(HOPPER_FIXTURE_DIR) + "/replays/";

struct Output {
    int code = -1;
    std::string out, err;
};

// Runs the binary with `args`; standard output and error are kept apart.
Output Hopper(const std::string& args) {
    TempDir tmp;
    const std::string cmd = std::string("'") + HOPPER_BINARY + "' " + args + " >'" + (tmp / "out") + "' 2>'" +
                            (tmp / "err") + "'";
    Output o;
    int status = std::system(cmd.c_str());
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = ReadFile(tmp / "out");
    o.err = ReadFile(tmp / "err");
    return o;
}

struct Recorded {
    std::string name, seed, character, taps;
};

std::vector<Recorded> Table() {
    std::vector<Recorded> rows;
    std::ifstream in(kDir + "runs.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Recorded r;
        s >> r.name >> r.seed >> r.character;
        std::getline(s, r.taps);
        rows.push_back(r);
    }
    return rows;
}

std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ReplayBinary, EveryRecordedRunPlaysBackItsEventLogByteForByte) {
    const auto table = Table();
    ASSERT_GE(table.size(), 5u);
    for (const Recorded& r : table) {
        SCOPED_TRACE(r.name);
        Output o = Hopper("--replay " + Quote(kDir + r.name + ".json") + " --headless --events");
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out, ReadFile(kDir + r.name + ".events"))
            << "the run plays differently now; if that is meant, run scripts/record_replays";
        Output v = Hopper("--verify " + Quote(kDir + r.name + ".json"));
        EXPECT_EQ(v.code, 0) << v.out << v.err;
    }
}

// A newcomer's first run waits behind the tutorial card; the taps that closed it are in its record as
// taps on a widget. Watched, the run shows no card (nothing to close) and prints the live run's events.
TEST(ReplayBinary, AFirstRunBehindTheTutorialPlaysBackAsItWasPlayed) {
    const Recorded r = Table().front();
    TempDir data;
    Output live = Hopper("--headless --scene InGame --events --data-dir " + Quote(data.str()) + " --seed " + r.seed +
                         " --character " + r.character + " --taps " + Quote("w1 L" + r.taps));
    ASSERT_EQ(live.code, 0) << live.err;
    const std::string file = data / "replays/last.json";
    const std::string run = ReadFile(file);
    // The closing tap went down on frame 61; the run's first hop is the next tap, half a second on.
    EXPECT_NE(run.find("\"taps\":[[61,\"B\"],[92,"), std::string::npos) << run;
    Output watched = Hopper("--replay " + Quote(file) + " --headless --events");
    ASSERT_EQ(watched.code, 0) << watched.err;
    EXPECT_EQ(watched.out, live.out.substr(0, watched.out.size()));
    EXPECT_GT(Lines(watched.out), 5u);
    EXPECT_EQ(Hopper("--verify " + Quote(file)).code, 0);
    EXPECT_EQ(Hopper("--replay " + Quote(file) + " --headless --taps @btnCloseInfoTutorial").code, 2)
        << "no card over a watched run";
}

// A profile with coins, a best score and opened boxes changes nothing of
// the run: the replay it records is the one the fresh profile recorded, and playing it back with
// either data folder prints the same log, leaving the used profile as it was.
TEST(ReplayBinary, AUsedProfileRecordsAndReplaysTheRunAFreshOneDoes) {
    TempDir used;
    const auto table = Table();
    ASSERT_FALSE(table.empty());
    for (const Recorded& r : table)  // every run of the table, to fill the profile
        ASSERT_EQ(Hopper("--headless --scene InGame --data-dir " + Quote(used.str()) + " --seed " + r.seed +
                         " --taps " + Quote(r.taps))
                      .code,
                  0);
    for (const Recorded& r : {table.front(), table.back()}) {
        SCOPED_TRACE(r.name);
        Output rec = Hopper("--headless --scene InGame --data-dir " + Quote(used.str()) + " --seed " +
                            r.seed + " --character " + r.character + " --taps " + Quote(r.taps));
        ASSERT_EQ(rec.code, 0) << rec.err;
        EXPECT_EQ(ReadFile(used / "replays/last.json"), ReadFile(kDir + r.name + ".json"));

        const std::string store = ReadFile(used / "prefs.json");
        TempDir fresh;
        const std::string file = Quote(kDir + r.name + ".json");
        Output withUsed = Hopper("--replay " + file + " --headless --events --data-dir " + Quote(used.str()));
        Output withFresh =
            Hopper("--replay " + file + " --headless --events --data-dir " + Quote(fresh.str()));
        EXPECT_EQ(withUsed.code, 0);
        EXPECT_EQ(withUsed.out, withFresh.out);
        EXPECT_EQ(withUsed.out, ReadFile(kDir + r.name + ".events"));
        EXPECT_EQ(ReadFile(used / "prefs.json"), store) << "watching a run changes nothing of the profile";
        EXPECT_TRUE(std::filesystem::is_empty(fresh.str())) << "nor writes into the data folder";
    }
}

// A player comes to a run through the menu, which runs for however long it is looked at; the run's
// replay starts straight in the run. An enemy's touch lands on a physics step, so the run must not
// carry the menu's leftover time into its steps.
TEST(ReplayBinary, ARunStartedFromTheMenuVerifiesHoweverLongTheMenuRan) {
    std::string hops;
    for (int i = 0; i < 30; ++i) hops += " R w0.2";
    for (int extra = 0; extra < 6; ++extra) {  // one frame more of menu each time: every step phase
        SCOPED_TRACE(extra);
        TempDir data;
        std::string taps = "w4";
        for (int i = 0; i < extra; ++i) taps += " .";
        taps += " @btnSelect w2" + hops;
        ASSERT_EQ(
            Hopper("--headless --data-dir " + Quote(data.str()) + " --seed 15 --taps " + Quote(taps)).code,
            0);
        const std::string run = ReadFile(data / "replays/last.json");
        ASSERT_NE(run.find("\"cause\":\"enemy\""), std::string::npos) << run;
        Output v = Hopper("--verify " + Quote((data / "replays/last.json")));
        EXPECT_EQ(v.code, 0) << v.out << v.err;
    }
}

// Today's board: the run is played on the day's seed and its replay says which day it was.
TEST(ReplayBinary, ADailyRunIsOnTheDaysSeedAndNamesItsBoard) {
    TempDir data;
    ASSERT_EQ(Hopper("--headless --daily --scene InGame --data-dir " + Quote(data.str()) +
                     " --taps 'w0.5 R w0.4 R w0.4 L w0.4 R w6'")
                  .code,
              0);
    auto run = hopper::replay::ParseReplay(ReadFile(data / "replays/last.json"));
    ASSERT_TRUE(run.ok()) << run.error();
    const auto seed = hopper::replay::DailySeed(run->board);
    ASSERT_TRUE(seed) << run->board;
    EXPECT_EQ(run->seed, *seed);
    Output v = Hopper("--verify " + Quote(data / "replays/last.json"));
    EXPECT_EQ(v.code, 0) << v.out << v.err;
}

// Each edit makes the file claim something the taps do not give. The edits are made to the parsed
// recording, so they follow it when the recordings are made again.
TEST(ReplayBinary, AnEditedReplayFailsVerification) {
    auto parsed = hopper::replay::ParseReplay(ReadFile(kDir + "s16-elephant.json"));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const hopper::replay::Replay good = *parsed;
    ASSERT_GE(good.taps.size(), 4u);
    using Edit = void (*)(hopper::replay::Replay&);
    struct Case {
        std::string what;
        Edit edit;
    };
    const std::vector<Case> cases = {
        {"score raised", [](hopper::replay::Replay& r) { r.score += 1; }},
        {"another cause", [](hopper::replay::Replay& r) { r.cause = r.cause == "fall" ? "spike" : "fall"; }},
        {"every tap to the other side",
         [](hopper::replay::Replay& r) {
             using hopper::replay::Side;
             for (auto& tap : r.taps) tap.side = tap.side == Side::Left ? Side::Right : Side::Left;
         }},
        {"a tap dropped", [](hopper::replay::Replay& r) { r.taps.erase(r.taps.begin() + 1); }},
        {"another seed", [](hopper::replay::Replay& r) { r.seed += 1; }},
        {"a longer run", [](hopper::replay::Replay& r) { r.frames += 144; }},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hopper::replay::Replay edited = good;
        c.edit(edited);
        WriteFile(tmp / "edited.json", hopper::replay::WriteReplay(edited));
        Output v = Hopper("--verify " + Quote(tmp / "edited.json"));
        EXPECT_EQ(v.code, 1) << v.out << v.err;
        EXPECT_EQ(Lines(v.out), 1u) << v.out;
        EXPECT_EQ(Lines(v.err), 1u) << v.err;
        EXPECT_NE(v.err.find("the file claims"), std::string::npos) << v.err;
    }
}

TEST(ReplayBinary, ADamagedReplayIsOneLineAndExitCodeTwo) {
    const std::string good = ReadFile(kDir + "s9-elephant.json");
    TempDir tmp;
    struct Case {
        std::string what, text;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() / 2)},
        {"cut before the end", good.substr(0, good.size() - 3)},
        {"not text", std::string("\x00\xff\xfe replay", 10)},
        {"another format", "{\"format\":\"something\"}"},
        {"a future version", std::string(good).replace(good.find("\"version\":1"), 11, "\"version\":9")},
        {"too large", std::string(2u << 20, ' ') + good},
    };
    for (const Case& c : cases)
        for (const char* mode : {"--verify", "--replay"}) {
            SCOPED_TRACE(c.what + std::string(" ") + mode);
            WriteFile(tmp / "damaged.json", c.text);
            const std::string extra = std::string(mode) == "--replay" ? " --headless --events" : "";
            Output o = Hopper(std::string(mode) + " " + Quote(tmp / "damaged.json") + extra);
            EXPECT_EQ(o.code, 2);
            EXPECT_EQ(Lines(o.err), 1u) << o.err;
            EXPECT_NE(o.err.find("damaged.json"), std::string::npos) << o.err;
            EXPECT_TRUE(o.out.empty()) << o.out;
        }
    for (const std::string& missing : {tmp / "none.json", tmp.str()}) {
        Output o = Hopper("--verify " + Quote(missing));
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
    }
}

// The data folder keeps the last run and the best one; a damaged best is set aside with one line.
TEST(ReplayBinary, TheGameKeepsTheLastAndTheBestRun) {
    const auto table = Table();
    auto byName = [&](const std::string& name) {
        for (const Recorded& r : table)
            if (r.name == name) return r;
        ADD_FAILURE() << name;
        return Recorded{};
    };
    const Recorded high = byName("s5-chicken"), low = byName("s1-chicken");
    testsupport::PlayedBeforeDir data;  // as the runs were recorded: the tutorial closed beforehand
    ASSERT_TRUE(data.ready());
    auto play = [&](const Recorded& r) {
        return Hopper("--headless --scene InGame --data-dir " + Quote(data.str()) + " --seed " + r.seed +
                      " --character " + r.character + " --taps " + Quote(r.taps));
    };
    ASSERT_EQ(play(high).code, 0);
    ASSERT_EQ(play(low).code, 0);
    EXPECT_EQ(ReadFile(data / "replays/last.json"), ReadFile(kDir + low.name + ".json"));
    EXPECT_EQ(ReadFile(data / "replays/best.json"), ReadFile(kDir + high.name + ".json"));

    const std::string best = ReadFile(data / "replays/best.json");
    WriteFile(data / "replays/best.json", best.substr(0, best.size() / 2));
    Output o = play(low);
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(ReadFile(data / "replays/best.json"), ReadFile(kDir + low.name + ".json"));
    EXPECT_EQ(ReadFile(data / "replays/best.json.damaged-1"), best.substr(0, best.size() / 2));
    size_t mentions = 0;
    for (size_t at = o.err.find("best run is ignored"); at != std::string::npos;
         at = o.err.find("best run is ignored", at + 1))
        ++mentions;
    EXPECT_EQ(mentions, 1u) << o.err;
}

}  // namespace
