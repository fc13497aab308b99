#pragma once
// Small heap blocks kept for use again, per thread and per 16-byte size. The game makes and drops
// small things by the thousand (scene objects, components, names, lists), and a world that goes drops
// them all at once: more than the heap's own per-thread caches hold (a few of a size), so each of
// them then costs a trip through the heap's bins and a merge of free space. Kept here, the next one
// of that size takes it back at once.
//
// In an optimised desktop build every `new` and `delete` goes through here (small_blocks.cpp); the
// sanitizer builds leave them to the heap, whose checks need each block really freed.
#include <cstddef>

namespace engine::blocks {

inline constexpr std::size_t kLargest = 512;  // larger blocks go straight to the heap

// A block of at least `bytes`; never null (throws std::bad_alloc as `new` does).
void* Take(std::size_t bytes);
// Gives back a block from Take; `bytes` as asked, or 0 when not known.
void Give(void* p, std::size_t bytes) noexcept;
// Blocks of this thread waiting to be taken again (for tests).
std::size_t Kept();

}  // namespace engine::blocks
