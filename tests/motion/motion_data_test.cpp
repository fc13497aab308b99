/*
 * Checks how motion tuning is loaded from JSON and laid over the defaults. The loaders return
 * success or failure, fill an error text, and change the one tuning that Motion() hands out to the
 * whole process. Tests that load successfully therefore reset it before and after, so that no
 * values leak into the next test.
 */
#include "content/motion/motion_data.h"

#include <gtest/gtest.h>

#include "engine/asset_reader.h"

namespace {

TEST(MotionData, ShippedFileLoads) {
    hopper::ResetMotionData();
    std::string error;
    EXPECT_TRUE(hopper::LoadMotionFile(engine::Assets::PathOf("data/motion.json"), &error)) << error;
    hopper::ResetMotionData();
}

// The game carries the shipped file built in: the copy must be the file as it is now.
TEST(MotionData, TheBuiltInTuningIsTheShippedFile) {
    hopper::ResetMotionData();
    // Taken by value: the load below replaces what Motion() gives, and a reference could end up
    // being compared with itself.
    const hopper::MotionData builtIn = hopper::Motion();
    // Equality alone would also hold between two tunings without bursts, so the built-in one must
    // have some.
    EXPECT_FALSE(builtIn.bursts.empty());
    std::string error;
    ASSERT_TRUE(hopper::LoadMotionFile(engine::Assets::PathOf("data/motion.json"), &error)) << error;
    EXPECT_TRUE(hopper::Motion() == builtIn);
    hopper::ResetMotionData();
}

// The merge goes down to single fields: naming only the coin's bobHeight must leave its
// degreesPerSecond at the default, and a given 0 counts as a value, not as an absent field.
TEST(MotionData, AFileMayChangeOneValueAndKeepTheRest) {
    hopper::ResetMotionData();
    std::string error;
    ASSERT_TRUE(hopper::LoadMotionText(
        R"({"hop": {"arcHeight": 0.7}, "spinners": {"coin": {"bobHeight": 0}}})", "motion.json", &error))
        << error;
    EXPECT_FLOAT_EQ(hopper::Motion().hop.arcHeight, 0.7f);
    EXPECT_FLOAT_EQ(hopper::Motion().hop.duration, hopper::DefaultMotionData().hop.duration);
    EXPECT_FLOAT_EQ(hopper::Motion().spinners.at("coin").bobHeight, 0.0f);
    EXPECT_FLOAT_EQ(hopper::Motion().spinners.at("coin").degreesPerSecond,
                    hopper::DefaultMotionData().spinners.at("coin").degreesPerSecond);
    hopper::ResetMotionData();
}

struct BadCase {
    const char* text;
    const char* message;  // what the error must say, after the file's name
};

class DamagedMotionFile : public ::testing::TestWithParam<BadCase> {};

TEST_P(DamagedMotionFile, IsRefusedNamingTheFieldAndTheTuningIsKept) {
    hopper::ResetMotionData();
    std::string error;
    // A good load comes first, so the last check can see whether the refused one altered anything.
    ASSERT_TRUE(hopper::LoadMotionText(R"({"hop": {"arcHeight": 0.6}})", "first.json", &error)) << error;
    EXPECT_FALSE(hopper::LoadMotionText(GetParam().text, "data/motion.json", &error));
    // Searching backwards from position 0 can only match at the very start, so this means "begins
    // with the file's name".
    EXPECT_EQ(error.rfind("data/motion.json: ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
    EXPECT_FLOAT_EQ(hopper::Motion().hop.arcHeight, 0.6f);  // what was loaded before still holds
    hopper::ResetMotionData();
}

// The empty first argument gives the suite no name prefix. Complaints use a dotted path, with an
// index for list entries, as in bursts.landingDust[0].life. Some cases break a rule between
// values: a life of [0.5, 0.2] has its first number above its second, and anticipation and landing
// of 0.45 each take 0.9 together.
INSTANTIATE_TEST_SUITE_P(
    , DamagedMotionFile,
    ::testing::Values(
        BadCase{R"({"hop": {"arcHeight": 0.5,})", "not valid JSON"},
        BadCase{R"([1, 2])", "expected an object"},
        BadCase{R"({"hop": {"arcHieght": 0.5}})", "hop.arcHieght: unknown field"},
        BadCase{R"({"hop": {"duration": "fast"}})", "hop.duration: expected a number"},
        BadCase{R"({"hop": {"duration": -1}})", "hop.duration: must be from"},
        BadCase{R"({"hop": {"anticipation": 0.45, "landing": 0.45}})", "hop: anticipation and landing"},
        BadCase{R"({"bursts": {"landingDust": [{"life": [0.5, 0.2]}]}})",
                "bursts.landingDust[0].life: the first number"},
        BadCase{R"({"bursts": {"landingDust": [{"count": 2.5}]}})",
                "bursts.landingDust[0].count: expected a whole number"},
        BadCase{R"({"bursts": {"spikeHit": {"count": 3}}})", "bursts.spikeHit: expected a list"},
        BadCase{R"({"bursts": {"x": [{"color": "#12345"}]}})", "bursts.x[0].color: expected a colour"},
        BadCase{R"({"triggers": {"tnt": {"style": "explode"}}})", "triggers.tnt.style: expected"},
        BadCase{R"({"triggers": {"mud": {"bubbles": "foam"}}})",
                "triggers.mud.bubbles: no burst named \"foam\""},
        BadCase{R"({"spinners": {"coin": {"axis": [0, 0, 0]}}})", "spinners.coin.axis: the axis"},
        BadCase{R"({"water": {"rowsAhead": 1000}})", "water.rowsAhead: must be from"}));

TEST(MotionData, MissingFileIsAClearError) {
    std::string error;
    // A file that cannot be read is reported in the same form as a damaged one, with the path
    // first.
    EXPECT_FALSE(hopper::LoadMotionFile("/nonexistent/motion.json", &error));
    EXPECT_EQ(error.rfind("/nonexistent/motion.json: ", 0), 0u) << error;
}

}  // namespace
