// Checks on the server's own threads: runs checked side by side come back with exactly the verdicts
// they get one at a time (nothing of one check reaches another), and a check that fails or finds
// every thread taken is answered as the server's trouble, never as the run's.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <random>
#include <stdexcept>
#include <thread>

#include "server/checker_threads.h"
#include "server/metrics.h"
#include "tests/server/recorded_runs.h"

namespace {

using hopper::replay::Side;
using hopper::server::CheckerThreads;
using hopper::server::CheckReplay;
using hopper::server::Verdict;
using servertest::Record;
using servertest::Replay;
using servertest::Taps;
using servertest::Text;

std::string Describe(const Verdict& v) {
    return std::to_string(static_cast<int>(v.outcome)) + " score " + std::to_string(v.score) + " " + v.cause +
           " frames " + std::to_string(v.frames) + " played " + std::to_string(v.simulated) + " board " + v.board +
           " digest " + v.digest + " identity " + v.identity + " | " + v.reason;
}

// Honest runs of several boards and lengths, and forgeries of them that are found out at different
// points of the play: what one check leaves behind would show in the next one's verdict.
std::vector<std::string> Replays() {
    std::vector<std::string> texts;
    for (uint64_t seed : {11, 12, 13, 14, 15, 16}) {
        const Replay honest = Record(seed, Taps(4 + static_cast<int>(seed % 5) * 3, 18 + static_cast<int>(seed % 3) * 7,
                                                seed % 2 ? "LR" : "RRL"));
        texts.push_back(Text(honest));
        Replay more = honest;
        more.score += 1;
        texts.push_back(Text(more));
        Replay less = honest;
        less.score = 0;
        texts.push_back(Text(less));
        Replay longer = honest;
        longer.frames += 40;
        texts.push_back(Text(longer));
        Replay otherCause = honest;
        otherCause.cause = honest.cause == "eagle" ? "ground" : "eagle";
        texts.push_back(Text(otherCause));
        Replay otherSeed = honest;
        otherSeed.seed += 1000;
        texts.push_back(Text(otherSeed));
    }
    // A day's board, recorded on it.
    Replay daily = servertest::Claim(*hopper::replay::DailySeed("daily-2026-03-01"), Taps(8, 22, "LR"));
    daily.board = "daily-2026-03-01";
    const hopper::replay::RunOutcome played = hopper::replay::PlayRun(daily);
    daily.score = played.record.score;
    daily.cause = played.record.cause;
    daily.frames = played.record.frames;
    while (!daily.taps.empty() && daily.taps.back().frame > daily.frames) daily.taps.pop_back();
    texts.push_back(Text(daily));
    texts.push_back(Text(servertest::Claim(40, {{5000, Side::Right}})));  // never starts
    texts.push_back("{\"not\": \"a replay\"}");
    return texts;
}

TEST(CheckerThreads, ChecksSideBySideGiveTheVerdictsTheyGiveOneAtATime) {
    const std::vector<std::string> replays = Replays();
    std::vector<std::string> alone;
    for (const std::string& r : replays) alone.push_back(Describe(CheckReplay(r)));
    ASSERT_NE(alone[0].rfind("0 ", 0), std::string::npos) << "the first run is honest: " << alone[0];

    CheckerThreads::Options o;
    o.threads = 4;
    o.maxWaiting = 1000;
    o.check = CheckReplay;
    CheckerThreads checkers(o);
    // Eight senders, each sending every replay in an order of its own, so every check has others of
    // other runs beside it and before it on the same thread.
    constexpr int kSenders = 8;
    std::vector<std::vector<std::pair<size_t, std::string>>> got(kSenders);
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            std::vector<size_t> order;
            for (size_t i = 0; i < replays.size(); ++i) order.push_back(i);
            std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(s + 1)));
            for (size_t i : order) got[s].emplace_back(i, Describe(checkers.Check(replays[i])));
        });
    }
    for (std::thread& t : senders) t.join();
    for (int s = 0; s < kSenders; ++s)
        for (const auto& [i, verdict] : got[s]) EXPECT_EQ(verdict, alone[i]) << "sender " << s << ", replay " << i;
}

TEST(CheckerThreads, ACheckThatThrowsIsAFailureAndTheThreadGoesOn) {
    hopper::server::Metrics metrics;
    CheckerThreads::Options o;
    o.metrics = &metrics;
    o.check = [](const std::string& replay) -> Verdict {
        if (replay == "boom") throw std::runtime_error("the game could not be set up");
        Verdict v;
        v.outcome = Verdict::Outcome::Verified;
        return v;
    };
    CheckerThreads checkers(o);
    const Verdict failed = checkers.Check("boom");
    EXPECT_EQ(failed.outcome, Verdict::Outcome::Failed);
    EXPECT_NE(failed.reason.find("send the run again"), std::string::npos) << failed.reason;
    EXPECT_EQ(checkers.Check("fine").outcome, Verdict::Outcome::Verified);
    EXPECT_EQ(metrics.checkerRestarts.load(), 1);
}

// Checks wait for a thread only so many at a time; beyond that the sender hears Busy at once
// rather than a queue growing with the attack.
TEST(CheckerThreads, ChecksBeyondTheWaitingRoomAreBusy) {
    hopper::server::Metrics metrics;
    std::latch started(1), release(1);
    CheckerThreads::Options o;
    o.threads = 1;
    o.maxWaiting = 1;
    o.metrics = &metrics;
    o.check = [&](const std::string& replay) {
        if (replay == "slow") {
            started.count_down();
            release.wait();
        }
        Verdict v;
        v.outcome = Verdict::Outcome::Verified;
        return v;
    };
    CheckerThreads checkers(o);
    Verdict first, second;
    std::thread a([&] { first = checkers.Check("slow"); });
    started.wait();
    std::thread b([&] { second = checkers.Check("waits"); });
    while (metrics.checksQueued.load() < 1) std::this_thread::yield();
    EXPECT_EQ(checkers.Check("one too many").outcome, Verdict::Outcome::Busy);
    release.count_down();
    a.join();
    b.join();
    EXPECT_EQ(first.outcome, Verdict::Outcome::Verified);
    EXPECT_EQ(second.outcome, Verdict::Outcome::Verified);
}

}  // namespace
