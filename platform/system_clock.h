#pragma once
// The desktop wall clock: the system clock read in the device's local zone.
namespace platform {

// engine::Clock::Install with the system clock in the local zone.
void InstallSystemClock();

}  // namespace platform
