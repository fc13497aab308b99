#pragma once
// The one seedable random source of the game. A run with the same seed and the same inputs gives the
// same draws, frame for frame, on every platform: the generator and the mapping to ranges are our own
// (standard library distributions differ between implementations).
#include <cstdint>

#include <glm/vec3.hpp>

namespace engine {

class Random {
public:
    static void InitState(uint64_t seed);

    // Uniform float in [a, b], both ends included.
    static float Range(float a, float b);
    // Uniform integer in [a, b), b excluded; returns a when b <= a.
    static int Range(int a, int b);
    // Uniform float in [0, 1], both ends included.
    static float value();
    // Uniform point inside the unit sphere.
    static glm::vec3 insideUnitSphere();

    // Raw 32 random bits (device identifiers, shuffles).
    static uint32_t NextU32();
};

}  // namespace engine
