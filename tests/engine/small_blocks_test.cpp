#include "engine/small_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using engine::blocks::Give;
using engine::blocks::Kept;
using engine::blocks::Take;

// A block given back is the next one taken of its size, whether its size was told or not; the
// block has room for what was asked, and sizes sharing a 16-byte step share blocks.
TEST(SmallBlocks, ABlockGivenBackIsTakenAgainForItsSize) {
    const struct {
        std::size_t made, told, taken;
        bool again;
    } cases[] = {
        {24, 24, 24, true},    {24, 0, 30, true},      // told or not; 17..32 share a step
        {1, 1, 16, true},      {0, 0, 1, true},        // the smallest step; nothing asked is one byte
        {512, 512, 500, true}, {512, 0, 512, true},    // the largest kept
        {48, 48, 64, false},   {513, 513, 513, false}, // another step; a large block is not kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.made << " told " << c.told << " then " << c.taken);
        void* p = Take(c.made);
        std::memset(p, 0xab, c.made);  // room for all of it
        const std::size_t before = Kept();
        Give(p, c.told);
        const bool kept = c.made <= engine::blocks::kLargest;
        EXPECT_EQ(Kept(), before + (kept ? 1 : 0));
        void* q = Take(c.taken);
        std::memset(q, 0xcd, c.taken);
        if (kept) EXPECT_EQ(q == p, c.again);
        Give(q, c.taken);
    }
}

#ifndef __EMSCRIPTEN__  // the browser build runs no threads
// Blocks taken on one thread and given back on another are kept by the second; a thread that ends
// frees what it kept (the sanitizer build reports any block lost), and gives back later ones at once.
TEST(SmallBlocks, ThreadsKeepWhatTheyAreGivenAndFreeItWhenTheyEnd) {
    std::vector<void*> made;
    std::size_t keptThere = 0;
    std::thread([&] {
        for (int i = 0; i < 5000; ++i) made.push_back(Take(static_cast<std::size_t>(8 + i % 300)));
        for (std::size_t i = 0; i < made.size(); i += 2) Give(made[i], 0);
        keptThere = Kept();
    }).join();
    EXPECT_GE(keptThere, 2500u) << "every other one given back there";
    const std::size_t before = Kept();
    for (std::size_t i = 1; i < made.size(); i += 2) Give(made[i], 8 + i % 300);
    EXPECT_GT(Kept(), before) << "given back here, kept here";
}
#endif

}  // namespace
