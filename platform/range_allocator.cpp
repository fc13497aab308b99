/*
 * Hands out ranges by cutting the lowest hole that is long enough, and moves end_ up only when
 * none is. Free checks a range against taken_, joins it with the holes on either side, then either
 * stores it as a hole or pulls end_ back. So two holes never touch, and none reaches end_.
 */
#include "platform/range_allocator.h"

#include <algorithm>
#include <iterator>

namespace platform {

std::optional<uint32_t> RangeAllocator::Allocate(uint32_t count) {
    if (count == 0) return std::nullopt;
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->second < count) continue;
        const uint32_t start = it->first, left = it->second - count;
        free_.erase(it);
        if (left > 0) free_.emplace(start + count, left);
        taken_.emplace(start, count);
        used_ += count;
        return start;
    }
    // Subtracted, not added: end_ stays at or below capacity_, while end_ + count could wrap.
    if (capacity_ - end_ < count) return std::nullopt;
    const uint32_t start = end_;
    end_ += count;
    taken_.emplace(start, count);
    used_ += count;
    return start;
}

void RangeAllocator::Free(uint32_t start, uint32_t count) {
    auto t = taken_.find(start);
    if (t == taken_.end() || t->second != count) return;
    taken_.erase(t);
    used_ -= count;
    // With holes [0, 4) and [6, 10), freeing [4, 6) widens to lo 0, hi 10.
    uint32_t lo = start, hi = start + count;
    auto after = free_.lower_bound(start);
    if (after != free_.begin()) {
        auto before = std::prev(after);
        if (before->first + before->second == lo) {
            lo = before->first;
            free_.erase(before);
        }
    }
    if (after != free_.end() && after->first == hi) {
        hi += after->second;
        free_.erase(after);
    }
    if (hi == end_) {
        end_ = lo;  // the tail: no hole, the used part just got shorter
    } else {
        free_.emplace(lo, hi - lo);
    }
}

void RangeAllocator::Grow(uint32_t capacity) { capacity_ = std::max(capacity_, capacity); }

}  // namespace platform
