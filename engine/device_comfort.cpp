#include "engine/device_comfort.h"

namespace engine {

namespace {
struct State {
    DeviceComfort::Motor motor;
    bool reducedMotion = false;
};
State& state() {
    static State s;
    return s;
}
}  // namespace

void DeviceComfort::SetMotor(Motor motor) { state().motor = std::move(motor); }
bool DeviceComfort::HasMotor() { return static_cast<bool>(state().motor); }
void DeviceComfort::Vibrate(int milliseconds) {
    if (state().motor && milliseconds > 0) state().motor(milliseconds);
}

void DeviceComfort::SetSystemReducedMotion(bool on) { state().reducedMotion = on; }
bool DeviceComfort::SystemReducedMotion() { return state().reducedMotion; }

}  // namespace engine
