// What a check costs and what a run is, against a real server: a check plays no further than the
// run really goes (whatever the replay claims), a replay checked once is not checked again, what an
// address may have checked is paid for in frames, and a run is the same run however its replay is
// dressed up.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "tests/server/recorded_runs.h"
#include "tests/server/server_process.h"

namespace {

using hopper::replay::Side;
using hopper::replay::Tap;
using nlohmann::json;
using servertest::Claim;
using servertest::Record;
using servertest::Replay;
using servertest::Taps;
using servertest::Text;

class RunChecks : public ::testing::Test {
protected:
    void Start(std::vector<std::string> extra = {}) {
        servertest::EmptyPostgres();
        ASSERT_TRUE(server_.Start(std::move(extra))) << server_.log;
    }
    // A counter of /metrics.
    long Metric(const std::string& name) {
        auto c = server_.Client();
        auto r = c.Get("/metrics");
        std::smatch m;
        if (!r || !std::regex_search(r->body, m, std::regex("\n" + name + " ([0-9]+)"))) return -1;
        return std::stol(m[1]);
    }
    testsupport::TempDir dir_;
    servertest::ServerProcess server_{dir_.str()};
};

// Replays that claim hours of play the run does not have: each is refused having played at most
// what the run really had (the frames it waited, plus a little), never what it claims.
TEST_F(RunChecks, ACheckPlaysNoFurtherThanTheRunGoesWhateverItClaims) {
    Start();
    const Replay honest = Record(301, Taps(6, 20, "RL"));
    ASSERT_GT(honest.score, 0);
    auto claimHours = [](Replay r) {
        r.frames = hopper::replay::kMaxRunFrames;
        return r;
    };
    Replay noTap = claimHours(Claim(302, {}));
    Replay oneTapAtTheEnd = claimHours(Claim(303, {{hopper::replay::kMaxRunFrames - 1, Side::Right}}));
    // A finger on a button does not start a run: the real first tap is hours in.
    Replay buttonFirst = claimHours(Claim(304, {{31, Side::Button}, {800000, Side::Right}}));
    // The middle line starts the run and moves nothing: it is still standing at its start hours later.
    Replay middleFirst = claimHours(Claim(307, {{30, Side::Middle}, {800000, Side::Left}}));
    Replay longerThanItWas = claimHours(honest);
    Replay scoreTooLow = honest;
    scoreTooLow.score = 0;
    struct Case {
        const char* what;
        Replay replay;
        long mostFrames;  // played, at most
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no tap", noTap, 0, "no tap"},
        {"one tap at the end of four hours", oneTapAtTheEnd, 18000 + 2, "had not started 5 minutes in"},
        {"a button first, a tap hours in", buttonFirst, 18000 + 2, "had not started 5 minutes in"},
        {"the middle line first, a tap hours in", middleFirst, 18000 + 2, "had not started 5 minutes in"},
        {"an honest run claiming four hours", longerThanItWas, honest.frames + 2, "the run gives"},
        {"an honest run claiming no score", scoreTooLow, 60, "more than the 0 claimed"},
    };
    for (const Case& c : cases) {
        const long before = Metric("hopper_check_frames_total");
        auto r = server_.PostRun("greedy", Text(c.replay));
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, 422) << c.what << ": " << r->body;
        EXPECT_NE(json::parse(r->body).value("reason", "").find(c.reason), std::string::npos) << c.what << ": " << r->body;
        EXPECT_LE(Metric("hopper_check_frames_total") - before, c.mostFrames) << c.what;
    }
}

TEST_F(RunChecks, AReplayCheckedOnceIsNotCheckedAgain) {
    Start();
    Replay forged = Record(305, Taps(5, 20, "LR"));
    forged.score += 3;
    const std::string honest = Text(Record(306, Taps(5, 20, "RL")));
    for (const std::string& text : {Text(forged), honest}) {
        const auto first = server_.PostRun("twice", text);
        ASSERT_TRUE(first);
        const long played = Metric("hopper_check_frames_total");
        // The same replay, laid out otherwise, from another sender: the same answer, no check.
        std::string spaced = json::parse(text).dump(2);
        const auto again = server_.PostRun("someone else", spaced);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, first->status == 201 ? 200 : first->status) << again->body;
        EXPECT_EQ(Metric("hopper_check_frames_total"), played) << "the second post was played again";
    }
    EXPECT_EQ(Metric("hopper_known_verdicts_total"), 2);
}

// An address pays for its checks in the frames they may play: one long run is let through, and
// the next waits until the allowance has come back.
TEST_F(RunChecks, WhatAnAddressHasCheckedIsPaidForInFrames) {
    Start({"--check-frames-per-minute", "30"});  // half a frame a second, 120 frames at once
    const Replay run = Record(307, Taps(8, 20, "RRL"));
    ASSERT_GT(run.frames, 120);
    auto first = server_.PostRun("payer", Text(run));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 201) << "a run longer than the allowance, from a full one: " << first->body;
    auto next = server_.PostRun("payer", Text(Record(308, Taps(3, 20, "L"))));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 429) << next->body;
    EXPECT_GE(std::stoi(next->get_header_value("Retry-After", 0)), 1);
}

// Taps that change nothing the run does make a new replay, not a new run: each copy is the first
// run's duplicate, stored once under its first sender.
TEST_F(RunChecks, ARunIsWhatItsPlayDidNotTheBytesOfItsReplay) {
    Start();
    const Replay run = Record(309, Taps(6, 28, "RLR"));
    ASSERT_GT(run.score, 2);
    auto stored = server_.PostRun("original", Text(run));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->status, 201) << stored->body;

    auto with = [&](const char* what, auto change) {
        Replay r = run;
        change(r);
        // Honest about what it makes: the claim is whatever this replay plays to.
        const hopper::replay::RunOutcome played = hopper::replay::PlayRun(r);
        EXPECT_TRUE(played.over) << what;
        EXPECT_EQ(played.record.score, run.score) << what;
        EXPECT_EQ(played.record.frames, run.frames) << what;
        r.score = played.record.score;
        r.cause = played.record.cause;
        r.frames = played.record.frames;
        return std::make_pair(std::string(what), r);
    };
    auto insert = [](Replay& r, Tap t) {
        r.taps.insert(std::upper_bound(r.taps.begin(), r.taps.end(), t,
                                       [](const Tap& a, const Tap& b) { return a.frame < b.frame; }),
                      t);
    };
    const int between = run.taps[1].frame + 10;  // no finger down then
    const std::vector<std::pair<std::string, Replay>> copies = {
        with("a finger on a button", [&](Replay& r) { insert(r, {2, Side::Button}); }),
        with("a tap on the middle line", [&](Replay& r) { insert(r, {between, Side::Middle}); }),
        with("a finger held from before", [&](Replay& r) { insert(r, {between, Side::Held}); }),
        with("the first tap held", [&](Replay& r) { r.taps[0].frames = 4; }),
        with("another animal", [&](Replay& r) { r.character = "CAT"; }),
    };
    for (const auto& [what, copy] : copies) {
        ASSERT_NE(Text(copy), Text(run)) << what;
        auto r = server_.PostRun("copycat", Text(copy));
        ASSERT_TRUE(r) << what;
        EXPECT_EQ(r->status, 200) << what << ": " << r->body;
        json body = json::parse(r->body);
        EXPECT_EQ(body["duplicate"], true) << what;
        EXPECT_EQ(body["player"], "original") << what;
    }
    auto c = server_.Client();
    json board = json::parse(c.Get("/v1/leaderboard")->body);
    ASSERT_EQ(board["rows"].size(), 1u) << board.dump();
    EXPECT_EQ(board["rows"][0]["player"], "original");
}

// A tap on the frame of death starts a hop that never lands: the run ends a frame later with the
// same score. Chained, such taps made one player's run many players' (a golden run that falls).
TEST_F(RunChecks, TapsOnTheFrameOfDeathMakeNoNewRun) {
    Start();
    auto golden = hopper::replay::ReadReplayFile(HOPPER_FIXTURE_DIR "/replays/s1-cat.json");
    ASSERT_TRUE(golden.ok()) << golden.error();
    Replay later = *golden;
    auto stored = server_.PostRun("original", Text(later));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->status, 201) << stored->body;
    for (int i = 0; i < 4; ++i) {
        later.taps.push_back({later.frames, i % 2 ? Side::Left : Side::Right});
        const hopper::replay::RunOutcome played = hopper::replay::PlayRun(later);
        ASSERT_TRUE(played.over) << i;
        ASSERT_EQ(played.record.score, golden->score) << i;
        ASSERT_GT(played.record.frames, later.frames) << i;
        later.cause = played.record.cause;
        later.frames = played.record.frames;
        auto r = server_.PostRun("copycat" + std::to_string(i), Text(later));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << i + 1 << " taps on the frame of death: " << r->body;
    }
    json board = json::parse(server_.Client().Get("/v1/leaderboard")->body);
    ASSERT_EQ(board["rows"].size(), 1u) << board.dump();
    EXPECT_EQ(board["rows"][0]["player"], "original");
}

}  // namespace
