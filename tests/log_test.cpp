/*
 * Checks that a live LogCapture keeps logged lines in order with their levels and finds text by
 * substring.
 */
#include "engine/log.h"

#include <gtest/gtest.h>

TEST(Log, CaptureCollectsLevelsAndText) {
    engine::LogCapture capture;
    engine::Debug::Log("plain");
    engine::Debug::LogError("broken");
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[1].level, engine::LogLevel::Error);
    EXPECT_TRUE(capture.Contains("brok"));
}
