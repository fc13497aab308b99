#pragma once
// The player's comfort switches on the settings screen. Reduced motion: no camera shake or jolt, no
// flashing lights (the TNT's fuse and blast), cards that fade in instead of sliding. Haptics: a tick
// in the hand on every hop and a longer buzz on a death, where the device has a motor. Both change
// only what is seen and felt: a run plays the same, frame for frame, and so does its replay.
#include <string>

namespace hopper {

class Comfort {
public:
    static constexpr int kHopBuzzMs = 12;
    static constexpr int kDeathBuzzMs = 200;

    // On once the player switched it on; until they choose, whatever the system asks for.
    static bool ReducedMotion();
    static void SetReducedMotion(bool on);

    // Whether the device can buzz at all (a desktop cannot: the switch is not offered there).
    static bool HapticsAvailable();
    // The player's switch: on until switched off.
    static bool Haptics();
    static void SetHaptics(bool on);

    // A buzz for the player's own run (never call these for a replay being watched): nothing when
    // switched off or without a motor.
    static void HopBuzz();
    static void DeathBuzz();
};

}  // namespace hopper
