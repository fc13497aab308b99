#include "engine/small_blocks.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define HOPPER_BLOCKS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOPPER_BLOCKS_ASAN 1
#endif
#endif
#ifdef HOPPER_BLOCKS_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace engine::blocks {
namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kSizes = kLargest / kGrain;
// What one thread keeps of one size at most: 64 KiB of blocks (4,096 of the smallest).
constexpr std::size_t kKeptBytes = std::size_t{64} << 10;

struct Block {
    Block* next;
};

// Plain thread-locals, readable to the thread's last moment: a block may be given back after the
// closer below ran, by another thread-local object going, and is then freed at once.
thread_local constinit Block* t_kept[kSizes + 1] = {};
thread_local constinit std::size_t t_count[kSizes + 1] = {};
thread_local constinit std::size_t t_total = 0;
thread_local constinit bool t_closed = false;
// Set as the process ends: the objects that live for the whole process go after the threads' closers
// ran (or before they could), and what they give back is freed at once.
std::atomic<bool> g_ending{false};

void FreeKept() {
    for (std::size_t s = 1; s <= kSizes; ++s) {
        while (Block* b = t_kept[s]) {
#ifdef HOPPER_BLOCKS_ASAN
            ASAN_UNPOISON_MEMORY_REGION(b, s * kGrain);
#endif
            t_kept[s] = b->next;
            std::free(b);
        }
        t_count[s] = 0;
    }
    t_total = 0;
}

// Touched when a thread first keeps a block, so that the thread runs it at exit.
struct Closer {
    bool armed = false;
    ~Closer() {
        t_closed = true;
        FreeKept();
    }
};
thread_local Closer t_closer;

// Made when the first block is kept, so it goes at the process's end after every object made later
// (on the thread that ends the process, which frees what that thread still keeps).
struct Ending {
    ~Ending() {
        g_ending.store(true, std::memory_order_relaxed);
        FreeKept();
    }
};

void Arm() {
    static Ending ending;
    t_closer.armed = true;
}

void* Fresh(std::size_t bytes) {
    for (;;) {
        if (void* p = std::malloc(bytes ? bytes : 1)) return p;
        std::new_handler h = std::get_new_handler();
        if (!h) throw std::bad_alloc();
        h();
    }
}

// The size class of a block made here for `bytes` (1..kSizes), 0 for a larger one.
inline std::size_t SizeOf(std::size_t bytes) {
    return bytes <= kLargest ? (bytes + kGrain - 1) / kGrain + (bytes == 0) : 0;
}

}  // namespace

void* Take(std::size_t bytes) {
    const std::size_t s = SizeOf(bytes);
    if (s == 0) return Fresh(bytes);
    if (Block* b = t_kept[s]) {
#ifdef HOPPER_BLOCKS_ASAN
        ASAN_UNPOISON_MEMORY_REGION(b, s * kGrain);
#endif
        t_kept[s] = b->next;
        --t_count[s];
        --t_total;
        return b;
    }
    return Fresh(s * kGrain);
}

void Give(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    // Unknown size: the heap knows the block's room. A block made here for size class s has at least
    // s * 16 bytes and less than (s + 1) * 16 (the heap rounds to 16 with 8 of its own, or a
    // sanitizer's heap gives exactly what was asked).
    const std::size_t s = bytes ? SizeOf(bytes) : SizeOf(malloc_usable_size(p) / kGrain * kGrain);
    if (s == 0 || t_closed || t_count[s] * s * kGrain >= kKeptBytes ||
        g_ending.load(std::memory_order_relaxed)) {
        std::free(p);
        return;
    }
    if (!t_closer.armed) Arm();
    auto* b = static_cast<Block*>(p);
    b->next = t_kept[s];
    t_kept[s] = b;
    ++t_count[s];
    ++t_total;
#ifdef HOPPER_BLOCKS_ASAN
    ASAN_POISON_MEMORY_REGION(b, s * kGrain);
#endif
}

std::size_t Kept() {
    return t_total;
}

}  // namespace engine::blocks

// The process's new and delete, in optimised desktop builds only (see the header).
#if !defined(HOPPER_BLOCKS_ASAN) && !defined(__EMSCRIPTEN__) && defined(NDEBUG)
void* operator new(std::size_t n) {
    return engine::blocks::Take(n);
}
void* operator new[](std::size_t n) {
    return engine::blocks::Take(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return engine::blocks::Take(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return engine::blocks::Take(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    engine::blocks::Give(p, 0);
}
void operator delete[](void* p) noexcept {
    engine::blocks::Give(p, 0);
}
void operator delete(void* p, std::size_t n) noexcept {
    engine::blocks::Give(p, n);
}
void operator delete[](void* p, std::size_t n) noexcept {
    engine::blocks::Give(p, n);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    engine::blocks::Give(p, 0);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    engine::blocks::Give(p, 0);
}
#endif
