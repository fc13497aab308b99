#pragma once
// Places ranges in one long buffer (vertices, indices, table slots) and takes them back: first fit
// from the start, neighbouring free ranges joined, so what is in use stays packed near the start and
// a whole buffer can be drawn up to end(). Rows of the board come and go oldest first, which keeps
// the holes few.
#include <cstdint>
#include <map>
#include <optional>

namespace platform {

class RangeAllocator {
public:
    RangeAllocator() = default;
    explicit RangeAllocator(uint32_t capacity) : capacity_(capacity) {}

    // The start of `count` free units (count > 0), or nothing when no free range is that long.
    std::optional<uint32_t> Allocate(uint32_t count);
    // Gives back a range Allocate returned. Anything else is ignored.
    void Free(uint32_t start, uint32_t count);
    // More room at the end (never less).
    void Grow(uint32_t capacity);

    uint32_t capacity() const { return capacity_; }
    // One past the last unit in use: drawing [0, end) covers every live range.
    uint32_t end() const { return end_; }
    uint32_t used() const { return used_; }

private:
    uint32_t capacity_ = 0;
    uint32_t end_ = 0;
    uint32_t used_ = 0;
    std::map<uint32_t, uint32_t> free_;  // start -> count, below end_ only
    std::map<uint32_t, uint32_t> taken_;  // start -> count
};

}  // namespace platform
