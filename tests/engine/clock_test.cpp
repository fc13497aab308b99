// The wall clock's date text: what is written reads back, and nothing else does.
#include "engine/clock.h"

#include <gtest/gtest.h>

namespace {

using engine::MakeLocalTime;

// The 999 ms are lost in the text, so parsing gives the time with a zero fraction. The second pair
// of dates covers a leap day and a year before 2000.
TEST(ClockText, WritesToTheSecondAndReadsItBack) {
    engine::LocalTime t = MakeLocalTime(2026, 12, 22, 10, 0, 0, 999);
    EXPECT_EQ(engine::FormatDateTime(t), "2026-12-22 10:00:00");  // the fraction is dropped
    EXPECT_EQ(engine::ParseDateTime("2026-12-22 10:00:00"), MakeLocalTime(2026, 12, 22, 10, 0, 0));
    for (engine::LocalTime u : {MakeLocalTime(2028, 2, 29, 23, 59, 59), MakeLocalTime(1999, 1, 1, 0, 0, 0)})
        EXPECT_EQ(engine::ParseDateTime(engine::FormatDateTime(u)), u);
}

// Covers wrong separators or order, missing seconds, values out of range and stray characters at
// the end. February 29 is refused because 2026 is not a leap year.
TEST(ClockText, RejectsOtherFormsAndImpossibleDates) {
    for (const char* text : {"", "2026-12-22T10:00:00", "22/12/2026 10:00:00", "2026-12-22 10:00",
                             "2026-02-29 10:00:00", "2026-13-01 10:00:00", "2026-12-22 24:00:00",
                             "2026-12-22 10:60:00", "2026-12-22 10:00:0x", "2026-12-22 10:00:00 "})
        EXPECT_FALSE(engine::ParseDateTime(text)) << text;
}

TEST(ClockSource, TheTestSourceWinsUntilCleared) {
    engine::LocalTime fixed = MakeLocalTime(2026, 12, 22, 10, 0, 0);
    engine::Clock::SetSourceForTests([&] { return fixed; });
    EXPECT_EQ(engine::Clock::Now(), fixed);
    // An empty function clears the source. This has to happen before the test ends, because the
    // lambda refers to the local variable and the source is static.
    engine::Clock::SetSourceForTests({});
    EXPECT_GT(engine::Clock::Now(), MakeLocalTime(2020, 1, 1, 0, 0, 0));
}

}  // namespace
