// Recorded runs played inside the process, as a score server does: verification confirms the golden
// runs again and again and leaves the process as it found it, and nothing but the run's own stream
// decides a run — sparks, menus and the profile may draw as they like.
#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <sstream>
#include <thread>

#include "app/replay_files.h"
#include "engine/device_comfort.h"
#include "engine/event_log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "flow/run_options.h"
#include "replay/replay.h"
#include "replay/simulation/simulation.h"
#include "services/comfort.h"
#include "tests/support/temp_dir.h"

namespace hopper::replay {
namespace {

const std::string kDir = std::string(HOPPER_FIXTURE_DIR) + "/replays/";

// Takes the first word of each line that is neither empty nor a # comment. A line with no space
// gives npos, and substr then returns the whole line.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    std::ifstream in(kDir + "runs.txt");
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') names.push_back(line.substr(0, line.find(' ')));
    return names;
}

Replay Load(const std::string& name) {
    auto r = replay::ReadReplayFile(kDir + name + ".json");
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : Replay{};
}

TEST(ReplayRun, VerificationConfirmsEveryRecordedRunEveryTime) {
    const auto names = Names();
    // A table that cannot be opened gives no names, and the loops below would then pass without
    // checking a single run.
    ASSERT_GE(names.size(), 5u);
    // The second round starts only after every run has been verified once, so anything one
    // verification left behind could show up in another's result.
    for (int round = 0; round < 2; ++round)
        for (const std::string& name : names) {
            SCOPED_TRACE(name + " round " + std::to_string(round));
            const Replay r = Load(name);
            Verdict v = VerifyReplay(r);
            EXPECT_TRUE(v.matches) << v.reason;
            EXPECT_EQ(v.score, r.score);
            EXPECT_EQ(v.cause, r.cause);
            EXPECT_EQ(v.frames, r.frames);
            EXPECT_TRUE(v.reason.empty()) << v.reason;
        }
}

TEST(ReplayRun, ClaimsTheRunDoesNotMakeAreRefusedWithAReason) {
    const Replay good = Load("s5-chicken");
    struct Case {
        const char* what;
        Replay replay;
        const char* reason;
    };
    std::vector<Case> cases;
    // Each change is made to its own copy of the good run, so a case differs from it in one claim
    // only.
    auto with = [&](const char* what, auto change, const char* reason) {
        Replay r = good;
        change(r);
        cases.push_back({what, r, reason});
    };
    // Case keeps just a pointer to the reason, so this string has to live as long as the cases do.
    const std::string raised = "the file claims score " + std::to_string(good.score + 1);
    with(
        "score raised", [](Replay& r) { r.score += 1; }, raised.c_str());
    // Left becomes Right and any other side becomes Left, so the tap differs whatever the
    // recording holds.
    with(
        "a tap on the other side",
        [](Replay& r) { r.taps[2].side = r.taps[2].side == Side::Left ? Side::Right : Side::Left; },
        "the run gives");
    with(
        "no taps", [](Replay& r) { r.taps.clear(); }, "the run gives");
    with(
        "other rules", [](Replay& r) { r.gameVersion = "0.0.1"; }, "game version 0.0.1");
    with(
        "another board", [](Replay& r) { r.boardWidth = 9; }, "9 cells wide");
    with(
        "an unknown animal", [](Replay& r) { r.character = "DRAGON"; }, "no character named DRAGON");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Verdict v = VerifyReplay(c.replay);
        EXPECT_FALSE(v.matches);
        EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
    }
    VerifyLimits tight;
    // Lowers only the frame limit; the rest of VerifyLimits keeps its defaults. The replay itself
    // is the good one, so its length is the sole ground for refusal.
    tight.maxFrames = 100;
    EXPECT_NE(VerifyReplay(good, tight).reason.find("more than the 100 allowed"), std::string::npos);
}

// A game may check a run while it plays one of its own: its world, streams, sinks, run options and
// store are as they were.
TEST(ReplayRun, VerificationLeavesTheCallersGameAsItFoundIt) {
    engine::World game;
    engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>());
    engine::PlayerPrefs::SetString("coins", "12");
    engine::Random::InitState(1234);
    engine::Random::Effects().NextU32();
    const engine::Random::Saved before = engine::Random::Save();
    std::vector<std::string> events;
    engine::EventLog::SetSink([&](const std::string& type, nlohmann::json) { events.push_back(type); });
    RunOptions::Get().growRows = 3;

    ASSERT_TRUE(VerifyReplay(Load("s1-chicken")).matches);

    EXPECT_TRUE(events.empty()) << "a verified run's events stay inside it";
    engine::EventLog::Emit("mine");
    EXPECT_EQ(events, std::vector<std::string>{"mine"});
    EXPECT_EQ(engine::World::Current(), &game);
    EXPECT_EQ(RunOptions::Get().growRows, 3);
    EXPECT_EQ(engine::PlayerPrefs::Entries(), (engine::PrefsEntries{{"coins", "12"}}));
    const engine::Random::Saved after = engine::Random::Save();
    engine::Random::Restore(before);
    const uint32_t expected[] = {engine::Random::NextU32(), engine::Random::Effects().NextU32(),
                                 engine::Random::Menus().NextU32()};
    engine::Random::Restore(after);
    const uint32_t got[] = {engine::Random::NextU32(), engine::Random::Effects().NextU32(),
                            engine::Random::Menus().NextU32()};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(got)));
    engine::EventLog::SetSink(nullptr);
}

// The run's log as the headless runner prints it, while `meddle` draws from the other streams
// before every frame.
std::string PlayBack(const Replay& r, const std::function<void(int)>& meddle) {
    std::string log;
    PlayOptions options;
    options.maxFrames = r.frames + 600;
    options.beforeFrame = meddle;
    options.events = [&](const std::string& type, int64_t frame, nlohmann::json fields) {
        if (type != "sound") log += engine::EventLog::Line(type, frame, fields).dump() + "\n";
    };
    std::string error;
    EXPECT_TRUE(PlayRun(r, options, &error).over) << error;
    return log;
}

#ifndef __EMSCRIPTEN__  // the browser build runs no threads
// Two games at once on two threads of one process, each in its own world: every frame of one runs
// while the other plays too, and each prints the very log it prints alone.
TEST(ReplayRun, TwoRunsOnTwoThreadsGiveTheLogsTheyGiveAlone) {
    const std::vector<std::string> names = {"s7-baby-duck", "s10-pig"};
    std::latch bothPlaying(2);
    std::vector<std::string> logs(names.size());
    std::vector<Verdict> verdicts(names.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < names.size(); ++i)
        threads.emplace_back([&, i] {
            const Replay r = Load(names[i]);
            bool arrived = false;
            logs[i] = PlayBack(r, [&](int frame) {
                if (frame == 0) bothPlaying.arrive_and_wait(), arrived = true;
            });
            if (!arrived) bothPlaying.count_down();  // no frame played: the other must not wait for it
            verdicts[i] = VerifyReplay(r);
        });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(logs[i], testsupport::ReadFile(kDir + names[i] + ".events"));
        EXPECT_TRUE(verdicts[i].matches) << verdicts[i].reason;
    }
}
#endif

TEST(ReplayRun, OnlyTheRunsOwnStreamDecidesTheRun) {
    for (const std::string& name : {std::string("s16-elephant"), std::string("s1-cat")}) {
        SCOPED_TRACE(name);
        const std::string golden = testsupport::ReadFile(kDir + name + ".events");
        const Replay r = Load(name);
        // The undisturbed playback comes first, so if it passes and the next one fails, the extra
        // draws are the cause.
        EXPECT_EQ(PlayBack(r, [](int) {}), golden);
        // A burst of sparks, a spin of the wheel, a new install number: other streams, the same run.
        EXPECT_EQ(PlayBack(r,
                           [](int frame) {
                               // The number of draws changes from frame to frame: none at frame 0,
                               // six at frame 13, none again at frame 14. Frame 13 also draws from
                               // the profile stream and frame 11 from the menus, so a stream
                               // shared with the run would soon shift its numbers.
                               for (int k = 0; k < frame % 7; ++k)
                                   engine::Random::Effects().insideUnitSphere();
                               if (frame % 11 == 0) engine::Random::Menus().Range(0, 8);
                               if (frame % 13 == 0) engine::Random::Profile().Range(100, 1000);
                           }),
                  golden);
    }
}

// Less motion and the vibration switch only change what is seen and felt: every recorded run plays
// the same, frame for frame, and a run being played back never buzzes the player's hand.
TEST(ReplayRun, ComfortSettingsLeaveTheRunAsItIsAndAReplayNeverBuzzes) {
    int buzzes = 0;
    engine::DeviceComfort::SetMotor([&](int) { ++buzzes; });
    for (const std::string& name : {std::string("s11-eagle"), std::string("s9-elephant")}) {
        SCOPED_TRACE(name);
        const std::string golden = testsupport::ReadFile(kDir + name + ".events");
        const Replay r = Load(name);
        EXPECT_EQ(PlayBack(r,
                           [](int frame) {
                               if (frame == 0) Comfort::SetReducedMotion(true);
                               ASSERT_TRUE(Comfort::ReducedMotion());
                           }),
                  golden);
    }
    EXPECT_EQ(buzzes, 0);
    engine::DeviceComfort::SetMotor(nullptr);
}

}  // namespace
}  // namespace hopper::replay
