#include "engine/device_comfort.h"

#include "engine/context.h"

namespace engine {

namespace {
// The device's, like the platform's other backends: every game made inside this one shares it.
struct State {
    static constexpr bool kSharedWithNewWorlds = true;
    DeviceComfort::Motor motor;
    bool reducedMotion = false;
};
State& state() { return Context::Current().Get<State>(); }
}  // namespace

void DeviceComfort::SetMotor(Motor motor) { state().motor = std::move(motor); }
bool DeviceComfort::HasMotor() { return static_cast<bool>(state().motor); }
void DeviceComfort::Vibrate(int milliseconds) {
    if (state().motor && milliseconds > 0) state().motor(milliseconds);
}

void DeviceComfort::SetSystemReducedMotion(bool on) { state().reducedMotion = on; }
bool DeviceComfort::SystemReducedMotion() { return state().reducedMotion; }

}  // namespace engine
