// Exits cleanly, leak check included, after a dlopen'd library's thread-local block was made to
// start 16 bytes into a page: the spot where the leak checker's block-header guess goes wrong
// (see options.cpp). Exit code 77 (skipped) when the allocator did not give that spot.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main() {
    void* lib = dlopen(HOPPER_TLS_PROBE_LIB, RTLD_NOW);
    if (!lib) {
        std::fprintf(stderr, "cannot open %s: %s\n", HOPPER_TLS_PROBE_LIB, dlerror());
        return 1;
    }
    auto touch = reinterpret_cast<char* (*)()>(dlsym(lib, "HopperProbeTouch"));
    if (!touch) return 1;
    // The block is the next allocation of its size: walk that size class, one chunk at a time,
    // until the next chunk would be the one the block should get.
    static void* held[4096];  // reachable to the end (no destructor), so not a leak
    held[0] = std::malloc(8);
    for (int i = 1; i < 4096; ++i) {
        held[i] = std::malloc(8);
        const auto last = reinterpret_cast<std::uintptr_t>(held[i]);
        const auto step = last - reinterpret_cast<std::uintptr_t>(held[i - 1]);
        if ((last + step) % 4096 == 16) break;
    }
    const auto block = reinterpret_cast<std::uintptr_t>(touch());
    if (block % 4096 != 16) {
        std::fprintf(stderr, "the block landed at %#zx, not 16 bytes into a page\n", static_cast<size_t>(block));
        return 77;
    }
    std::fprintf(stderr, "the block starts 16 bytes into a page (%#zx)\n", static_cast<size_t>(block));
    return 0;
}
