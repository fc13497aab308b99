#pragma once
// What the device offers for the player's comfort: a vibration motor (a phone's browser has one; a
// desktop has none, and a buzz there does nothing) and whether the system asks for reduced motion.
// The platform sets both at start-up; the game's settings decide what is used.
#include <functional>

namespace engine {

class DeviceComfort {
public:
    using Motor = std::function<void(int milliseconds)>;
    static void SetMotor(Motor motor);  // empty: no motor
    static bool HasMotor();
    static void Vibrate(int milliseconds);

    static void SetSystemReducedMotion(bool on);
    static bool SystemReducedMotion();
};

}  // namespace engine
