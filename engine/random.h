#pragma once
// The game's seedable random sources, one stream a purpose. A run draws only from the run's stream,
// seeded by nothing but the run's seed, so the same seed and the same taps give the same board and
// the same run whatever the profile holds or how many sparks flew. Effects, menus (the wheel) and
// the profile each draw from their own stream.
//
// The generator and the mapping to ranges are our own (standard library distributions differ
// between implementations), so draws agree on every platform.
#include <cstdint>
#include <glm/vec3.hpp>
#include <optional>

namespace engine {

// One stream of draws.
class RandomSource {
public:
    RandomSource() { Seed(0x2545F4914F6CDD1DULL); }
    RandomSource(uint64_t seed, uint64_t stream) { Seed(seed, stream); }
    // `stream` picks one of 2^63 independent sequences; the same seed on two streams draws unrelated values.
    void Seed(uint64_t seed, uint64_t stream = 54u);

    // Uniform float in [a, b], both ends included.
    float Range(float a, float b);
    // Uniform integer in [a, b), b excluded; returns a when b <= a.
    int Range(int a, int b);
    // Uniform float in [0, 1], both ends included.
    float value();
    // Uniform point inside the unit sphere.
    glm::vec3 insideUnitSphere();
    // Raw 32 random bits.
    uint32_t NextU32();
    // Raw 64 random bits.
    uint64_t NextU64();

private:
    uint64_t state_ = 0, inc_ = 0;
};

class Random {
public:
    // Seeds the session: every stream starts from `seed`, and the next run takes `seed` itself as
    // its run seed (so `--seed N` plays board N first).
    static void InitState(uint64_t seed);

    // ---- the run's stream: the board and everything that decides how a run ends
    // Uniform float in [a, b], both ends included.
    static float Range(float a, float b);
    // Uniform integer in [a, b), b excluded; returns a when b <= a.
    static int Range(int a, int b);
    // Uniform float in [0, 1], both ends included.
    static float value();
    // Uniform point inside the unit sphere.
    static glm::vec3 insideUnitSphere();
    // Raw 32 random bits.
    static uint32_t NextU32();

    // Starts a run: seeds the run's stream with the seed set for it (InitState or SetNextRunSeed),
    // or else with a fresh seed from the session, and returns that seed.
    static uint64_t BeginRun();
    // The seed the next BeginRun uses (a replay, today's board).
    static void SetNextRunSeed(uint64_t seed);
    // The seed of the run begun last (the InitState seed before any run began).
    static uint64_t RunSeed();

    // Every stream's state, to put back after a run played on the side (a verification).
    struct Saved;
    static Saved Save();
    static void Restore(const Saved& saved);

    // ---- the other purposes: whatever they draw leaves the run untouched
    static RandomSource& Effects();  // particles, camera shake, birds, sounds
    static RandomSource& Menus();    // the wheel and the screens
    static RandomSource& Profile();  // install numbers, box codes
};

struct Random::Saved {
    RandomSource run, session, effects, menus, profile;
    uint64_t runSeed = 0;
    std::optional<uint64_t> nextRunSeed;
};

}  // namespace engine
