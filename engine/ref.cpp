/*
 * Forwards life-token block requests to the small-block pool, passing byte counts through
 * unchanged.
 */
#include "engine/ref.h"

#include "engine/small_blocks.h"

namespace engine::detail {

void* TakeTokenBlock(std::size_t bytes) {
    return blocks::Take(bytes);
}

void GiveTokenBlock(void* p, std::size_t bytes) noexcept {
    blocks::Give(p, bytes);
}

}  // namespace engine::detail
