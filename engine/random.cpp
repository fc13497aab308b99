#include "engine/random.h"

#include "engine/context.h"

namespace engine {

// PCG-XSH-RR 64/32: small, fast, and well distributed for a game's needs.
void RandomSource::Seed(uint64_t seed, uint64_t stream) {
    state_ = 0;
    inc_ = (stream << 1u) | 1u;
    NextU32();
    state_ += seed;
    NextU32();
}

uint32_t RandomSource::NextU32() {
    uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
}

uint64_t RandomSource::NextU64() {
    uint64_t hi = NextU32();
    return (hi << 32) | NextU32();
}

// 24 bits make an exact float grid; dividing by (2^24 - 1) lets both 0 and 1 come up.
float RandomSource::value() {
    return static_cast<float>(NextU32() >> 8) / static_cast<float>((1u << 24) - 1u);
}

float RandomSource::Range(float a, float b) {
    float u = value();
    if (u >= 1.0f) return b;  // exact top end, free of rounding in a + (b - a)
    return a + (b - a) * u;
}

int RandomSource::Range(int a, int b) {
    if (b <= a) return a;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
    // Multiply-shift keeps the draw free of modulo's bias toward small values.
    uint64_t r = (static_cast<uint64_t>(NextU32()) * span) >> 32;
    return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(r));
}

glm::vec3 RandomSource::insideUnitSphere() {
    for (;;) {
        glm::vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0f) return p;
    }
}

namespace {

// The sequence each purpose draws along. The run keeps the sequence the single source always had,
// so a run seed draws the board it drew before the streams were split.
enum Sequence : uint64_t { kRun = 54u, kSession = 101u, kEffects = 202u, kMenus = 303u, kProfile = 404u };

constexpr uint64_t kDefaultSeed = 0x2545F4914F6CDD1DULL;

struct Streams {
    Random::Saved s{{kDefaultSeed, kRun},
                    {kDefaultSeed, kSession},
                    {kDefaultSeed, kEffects},
                    {kDefaultSeed, kMenus},
                    {kDefaultSeed, kProfile},
                    kDefaultSeed,
                    std::nullopt};
};

Random::Saved& streams() {
    return Context::Current().Get<Streams>().s;
}

}  // namespace

void Random::InitState(uint64_t seed) {
    Random::Saved& s = streams();
    s.run.Seed(seed, kRun);
    s.session.Seed(seed, kSession);
    s.effects.Seed(seed, kEffects);
    s.menus.Seed(seed, kMenus);
    s.profile.Seed(seed, kProfile);
    s.runSeed = seed;
    s.nextRunSeed = seed;
}

float Random::Range(float a, float b) {
    return streams().run.Range(a, b);
}
int Random::Range(int a, int b) {
    return streams().run.Range(a, b);
}
float Random::value() {
    return streams().run.value();
}
glm::vec3 Random::insideUnitSphere() {
    return streams().run.insideUnitSphere();
}
uint32_t Random::NextU32() {
    return streams().run.NextU32();
}

uint64_t Random::BeginRun() {
    Random::Saved& s = streams();
    s.runSeed = s.nextRunSeed ? *s.nextRunSeed : s.session.NextU64();
    s.nextRunSeed.reset();
    s.run.Seed(s.runSeed, kRun);
    return s.runSeed;
}

Random::Saved Random::Save() {
    return streams();
}
void Random::Restore(const Saved& saved) {
    streams() = saved;
}

void Random::SetNextRunSeed(uint64_t seed) {
    streams().nextRunSeed = seed;
}
uint64_t Random::RunSeed() {
    return streams().runSeed;
}

RandomSource& Random::Effects() {
    return streams().effects;
}
RandomSource& Random::Menus() {
    return streams().menus;
}
RandomSource& Random::Profile() {
    return streams().profile;
}

}  // namespace engine
