#include "engine/ref.h"

#include <new>

namespace engine::detail {
namespace {

// A token's block with its count (a shared pointer's control block and the token): 24 bytes with
// libstdc++; anything up to this size is kept.
constexpr std::size_t kBlock = 32;
// Past this many kept blocks (1 MiB) a freed one goes back to the heap.
constexpr int kMostKept = 1 << 15;

struct Kept {
    Kept* next;
};

// Plain thread-locals: still readable while the thread's other objects are torn down, when a
// token held by one of them may be freed after the list below was emptied.
thread_local constinit Kept* t_kept = nullptr;
thread_local constinit int t_count = 0;
thread_local constinit bool t_closed = false;

// Gives the kept blocks back to the heap when the thread ends; from then on its tokens go straight
// through.
struct Closer {
    bool armed = false;
    ~Closer() {
        t_closed = true;
        while (t_kept) {
            Kept* k = t_kept;
            t_kept = k->next;
            ::operator delete(k, kBlock);
        }
        t_count = 0;
    }
};
thread_local Closer t_closer;

}  // namespace

void* TakeTokenBlock(std::size_t bytes) {
    if (bytes > kBlock) return ::operator new(bytes);
    if (Kept* k = t_kept) {
        t_kept = k->next;
        --t_count;
        return k;
    }
    if (!t_closed) t_closer.armed = true;  // touching it has the thread run its destructor at exit
    return ::operator new(kBlock);
}

void GiveTokenBlock(void* p, std::size_t bytes) noexcept {
    if (bytes > kBlock) {
        ::operator delete(p, bytes);
        return;
    }
    if (t_closed || t_count >= kMostKept) {
        ::operator delete(p, kBlock);
        return;
    }
    auto* k = static_cast<Kept*>(p);
    k->next = t_kept;
    t_kept = k;
    ++t_count;
}

}  // namespace engine::detail
