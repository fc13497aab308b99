#include "engine/random.h"

namespace engine {
namespace {

// PCG-XSH-RR 64/32: small, fast, and well distributed for a game's needs.
struct Pcg32 {
    uint64_t state = 0x853c49e6748fea9bULL;
    uint64_t inc = 0xda3e39cb94b95bdbULL;

    uint32_t Next() {
        uint64_t old = state;
        state = old * 6364136223846793005ULL + inc;
        uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        uint32_t rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
    }
    void Seed(uint64_t seed, uint64_t seq = 54u) {
        state = 0;
        inc = (seq << 1u) | 1u;
        Next();
        state += seed;
        Next();
    }
};

Pcg32& rng() {
    static Pcg32 r = [] {
        Pcg32 p;
        p.Seed(0x2545F4914F6CDD1DULL);
        return p;
    }();
    return r;
}

// 24 bits make an exact float grid; dividing by (2^24 - 1) lets both 0 and 1 come up.
float Unit() { return static_cast<float>(rng().Next() >> 8) / static_cast<float>((1u << 24) - 1u); }

}  // namespace

void Random::InitState(uint64_t seed) { rng().Seed(seed); }

float Random::value() { return Unit(); }

float Random::Range(float a, float b) {
    float u = Unit();
    if (u >= 1.0f) return b;  // exact top end, free of rounding in a + (b - a)
    return a + (b - a) * u;
}

int Random::Range(int a, int b) {
    if (b <= a) return a;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
    // Multiply-shift keeps the draw free of modulo's bias toward small values.
    uint64_t r = (static_cast<uint64_t>(rng().Next()) * span) >> 32;
    return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(r));
}

glm::vec3 Random::insideUnitSphere() {
    for (;;) {
        glm::vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0f) return p;
    }
}

uint32_t Random::NextU32() { return rng().Next(); }

}  // namespace engine
