#include <gtest/gtest.h>

#include "replay/replay.h"

namespace hopper::replay {
namespace {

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
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, r);
}

// Each line spoils one thing of a good file; every one is refused with a reason naming it.
TEST(ReplayFile, RefusesWhatIsNotAGoodReplay) {
    const std::string good = WriteReplay(Sample());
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
    };
    for (const Case& c : cases) {
        auto r = ParseReplay(c.text);
        if (c.reason.empty()) {
            EXPECT_TRUE(r.ok()) << r.error();
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_NE(r.error().find(c.reason), std::string::npos) << r.error();
        EXPECT_EQ(r.error().find('\n'), std::string::npos) << "one line: " << r.error();
    }
}

}  // namespace
}  // namespace hopper::replay
