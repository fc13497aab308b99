/*
 * Checks the text form of a replay without playing any run. One sample replay is written to text,
 * and most tests parse that text again, either untouched or with a single piece replaced, to see
 * that good files come back equal and spoiled ones are refused with a one-line reason. The board's
 * name is optional in the file and stands for a day, from which the run's seed is derived, so the
 * last tests cover that name and its seed.
 */
#include <gtest/gtest.h>

#include "replay/replay.h"

namespace hopper::replay {
namespace {

// The refusal table below searches for these values as literal text, so changing one here means
// changing its pattern there. The taps rise in frame order and end at 200, well inside the 466
// frames, as the parser demands.
Replay Sample() {
    Replay r;
    r.seed = 18446744073709551615ull;  // the largest seed survives as text
    r.character = "BABY_DUCK";
    r.boardWidth = 7;
    r.frames = 466;
    r.score = 10;
    r.cause = "ground";
    r.taps = {{70, Side::Left},
              {95, Side::Right},
              {96, Side::Held, 3},
              {120, Side::Button, 2},
              {200, Side::Middle}};
    return r;
}

TEST(ReplayFile, WritesAndReadsBackTheSameRun) {
    const Replay r = Sample();
    const std::string text = WriteReplay(r);
    EXPECT_EQ(text.back(), '\n');
    auto back = ParseReplay(text);
    // Must stop the test on failure, because the next line reads the parsed value.
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, r);
}

// Each line spoils one thing of a good file; every one is refused with a reason naming it.
TEST(ReplayFile, RefusesWhatIsNotAGoodReplay) {
    const std::string good = WriteReplay(Sample());
    // Works on a fresh copy of the good text each time, so edits never add up. A pattern that no
    // longer occurs fails the test instead of letting an unspoiled file through.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    struct Case {
        std::string text;
        std::string reason;
    };
    // Each reason is a fragment that the error must contain; an empty one means the file must be
    // accepted. Tap indexes count from zero: with frames cut to 90, the tap at 70 still fits and
    // the one at 95 does not, so taps[1] is blamed. The seed ending in 616 is one more than 64
    // bits can hold. The oversized text is all spaces and must be refused for its size, not as
    // invalid JSON.
    const std::vector<Case> cases = {
        {"", "not valid JSON"},
        {good.substr(0, good.size() / 2), "not valid JSON"},
        {"[1,2]", "not a JSON object"},
        {with("\"format\":\"hopper-replay\"", "\"format\":\"other\""), "'format'"},
        {with("\"version\":1", "\"version\":2"), "version 2 is not supported"},
        {with("\"seed\":\"18446744073709551615\"", "\"seed\":\"18446744073709551616\""), "'seed'"},
        {with("\"seed\":\"18446744073709551615\"", "\"seed\":5"), "'seed'"},
        {with("\"seed\":\"18446744073709551615\"", "\"seed\":\"-5\""), "'seed'"},
        {with("\"character\":\"BABY_DUCK\"", "\"character\":\"../x\""), "'character'"},
        {with("\"boardWidth\":7", "\"boardWidth\":0"), "'boardWidth'"},
        {with("\"frames\":466", "\"frames\":-1"), "'frames'"},
        {with("\"frames\":466", "\"frames\":90"), "taps[1]: the frame is not within"},
        {with("\"score\":10", "\"score\":10.5"), "'score'"},
        {with("\"score\":10", "\"score\":99999999999999999999"), "'score'"},
        {with("\"cause\":\"ground\"", "\"cause\":\"boredom\""), "'cause'"},
        {with("[95,\"R\"]", "[60,\"R\"]"), "taps[1]: frames must increase"},
        {with("[96,\"H\",3]", "[94,\"H\",3]"), "taps[2]: frames must increase"},
        {with("[96,\"H\",3]", "[96,\"H\",400]"), "taps[2]: the finger's frames do not fit"},
        {with("[96,\"H\",3]", "[96,\"H\",0]"), "taps[2]: the finger's frames do not fit"},
        {with("[120,\"B\",2]", "[121,\"B\",2]"), ""},
        {with("[95,\"R\"]", "[95,\"R\"]"), ""},  // unchanged: still good
        {with("[95,\"R\"]", "[95,\"X\"]"), "taps[1]: the side"},
        {with("[95,\"R\"]", "[95,1]"), "taps[1]: the side"},
        {with("[95,\"R\"]", "[95]"), "taps[1] is not a [frame, side] pair"},
        {with("\"taps\":", "\"extra\":1,\"taps\":"), "unknown field 'extra'"},
        {with(",\"score\":10", ""), "missing field 'score'"},
        {std::string(kMaxReplayBytes + 1, ' '), "larger than"},
        {with("\"taps\":", "\"board\":\"any\",\"taps\":"), ""},
        {with("\"taps\":", "\"board\":\"daily-2026-12-24\",\"taps\":"), ""},
        {with("\"taps\":", "\"board\":\"daily-2026-02-30\",\"taps\":"), "'board'"},
        {with("\"taps\":", "\"board\":\"weekly\",\"taps\":"), "'board'"},
        {with("\"taps\":", "\"board\":7,\"taps\":"), "'board'"},
    };
    for (const Case& c : cases) {
        auto r = ParseReplay(c.text);
        // The accepted cases sit next to refused ones, such as a tap moved from 120 to 121, and
        // show that the refusals come from the edit and not from the editing itself.
        if (c.reason.empty()) {
            EXPECT_TRUE(r.ok()) << r.error();
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_NE(r.error().find(c.reason), std::string::npos) << r.error();
        // The reason may quote parts of the file, yet it has to stay printable as a single line.
        EXPECT_EQ(r.error().find('\n'), std::string::npos) << "one line: " << r.error();
    }
}

// A run on any seed is written as files were before boards had names, so old files, their digests
// and older readers are unchanged; a day's run names its board.
TEST(ReplayFile, OnlyADaysRunNamesItsBoard) {
    Replay any = Sample();
    EXPECT_EQ(WriteReplay(any).find("\"board\""), std::string::npos);
    Replay daily = Sample();
    daily.board = "daily-2026-12-24";
    const std::string text = WriteReplay(daily);
    EXPECT_NE(text.find("\"board\":\"daily-2026-12-24\""), std::string::npos) << text;
    auto back = ParseReplay(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->board, "daily-2026-12-24");
    // A file without the field reads back as kAnyBoard, so leaving it out loses nothing.
    auto old = ParseReplay(WriteReplay(any));
    ASSERT_TRUE(old.ok());
    EXPECT_EQ(old->board, kAnyBoard);
}

TEST(DailyBoard, EachRealDayHasItsOwnSeedAndOtherNamesNone) {
    EXPECT_EQ(DailyBoard(2026, 12, 24), "daily-2026-12-24");
    // 2028 is a leap year and 2027 is not, so 29 February names a board in the first and gives an
    // empty name in the second.
    EXPECT_EQ(DailyBoard(2028, 2, 29), "daily-2028-02-29");
    EXPECT_EQ(DailyBoard(2027, 2, 29), "");
    // One neighbour differs by a day and the other by a year, so a seed that ignored either part
    // of the date would repeat.
    const auto a = DailySeed("daily-2026-12-24"), b = DailySeed("daily-2026-12-25"),
               c = DailySeed("daily-2027-12-24");
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(*a, *b);
    EXPECT_NE(*a, *c);
    EXPECT_EQ(*a, 14523136778014962352ull) << "a day's seed never changes: servers check runs by it";
    // The dated names each break one rule: a month 13, a 31 April, a year too early, numbers
    // without leading zeros, a trailing letter, missing dashes, a capital letter. "any" is a valid
    // kind of board but has no seed of its own, which is why the two checks differ for it.
    for (const char* name :
         {"any", "daily-2026-13-01", "daily-2026-04-31", "daily-1999-12-31", "daily-2026-1-1",
          "daily-2026-12-24x", "daily-20261224", "Daily-2026-12-24", ""}) {
        EXPECT_FALSE(DailySeed(name)) << name;
        EXPECT_EQ(IsBoardKind(name), std::string(name) == "any") << name;
    }
    // The name depends on the day the test runs, so only its having a seed can be checked.
    const std::string today = TodaysBoard();
    EXPECT_TRUE(DailySeed(today)) << today;
}

}  // namespace
}  // namespace hopper::replay
