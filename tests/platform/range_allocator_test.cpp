#include "platform/range_allocator.h"

#include <gtest/gtest.h>

using platform::RangeAllocator;

TEST(RangeAllocator, PacksFromTheStartAndReusesWhatIsGivenBack) {
    RangeAllocator a(100);
    EXPECT_EQ(a.Allocate(10), 0u);
    EXPECT_EQ(a.Allocate(20), 10u);
    EXPECT_EQ(a.Allocate(30), 30u);
    EXPECT_EQ(a.end(), 60u);
    // Oldest first, as rows go: the hole at the start takes the next range that fits.
    a.Free(0, 10);
    EXPECT_EQ(a.end(), 60u);
    EXPECT_EQ(a.Allocate(15), 60u) << "too long for the hole";
    EXPECT_EQ(a.Allocate(8), 0u) << "first fit";
    EXPECT_EQ(a.used(), 73u);
    // The tail given back: the used part ends sooner, joining the free ranges before it.
    a.Free(60, 15);
    a.Free(30, 30);
    EXPECT_EQ(a.end(), 30u);
    a.Free(10, 20);
    EXPECT_EQ(a.end(), 8u);
    a.Free(0, 8);
    EXPECT_EQ(a.end(), 0u);
    EXPECT_EQ(a.used(), 0u);
}

TEST(RangeAllocator, RefusesWhatDoesNotFitAndIgnoresStrangeFrees) {
    RangeAllocator a(16);
    EXPECT_FALSE(a.Allocate(0));
    EXPECT_FALSE(a.Allocate(17));
    ASSERT_EQ(a.Allocate(16), 0u);
    EXPECT_FALSE(a.Allocate(1));
    a.Free(0, 8);   // not a range it gave
    a.Free(3, 16);  // nor this
    EXPECT_EQ(a.used(), 16u);
    a.Grow(32);
    EXPECT_EQ(a.Allocate(16), 16u);
    a.Free(0, 16);
    a.Free(0, 16);  // twice: the second is ignored
    EXPECT_EQ(a.used(), 16u);
    EXPECT_EQ(a.Allocate(4), 0u);
}
