#pragma once
// The browser's part of the player's comfort: the phone's vibration motor (navigator.vibrate, on a
// touch-first device only: a desktop browser offers the call but has nothing to buzz) and the
// system's "reduce motion" wish (prefers-reduced-motion), read once at start-up.
namespace platform::web {

void AttachDeviceComfort();

}  // namespace platform::web
