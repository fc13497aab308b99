/*
 * Connects the browser to the engine's device comfort settings: AttachDeviceComfort asks the page
 * what it supports and hands over a vibration function and the reduced-motion answer.
 */
#include "platform/web/web_comfort.h"

#include <emscripten.h>

#include "engine/device_comfort.h"

namespace platform::web {

namespace {
// clang-format off
EM_JS(int, hopper_has_vibration, (), {
    const touchFirst = typeof matchMedia === 'function' && matchMedia('(pointer: coarse)').matches;
    return typeof navigator.vibrate === 'function' && touchFirst ? 1 : 0;
});
EM_JS(void, hopper_vibrate, (int ms), {
    try { navigator.vibrate(ms); } catch (e) {}  // refused before the page's first tap: nothing to do
});
EM_JS(int, hopper_prefers_reduced_motion, (), {
    return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches ? 1 : 0;
});
// clang-format on
}  // namespace

void AttachDeviceComfort() {
    // The motor is set only where both checks in hopper_has_vibration pass; elsewhere the engine's
    // motor is left as it was.
    if (hopper_has_vibration()) engine::DeviceComfort::SetMotor([](int ms) { hopper_vibrate(ms); });
    engine::DeviceComfort::SetSystemReducedMotion(hopper_prefers_reduced_motion() != 0);
}

}  // namespace platform::web
