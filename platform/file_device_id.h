#pragma once
// The desktop device identifier: the text file `device-id` beside the preference file, one line of
// 32 hexadecimal characters made once from the operating system's random source.
#include <cstddef>
#include <string>

namespace platform {

// Reads `dataDir`/device-id, or makes a new id and writes it when the file is missing or damaged (a
// damaged file is kept aside as device-id.damaged-<n> and one log line says so: the entries stored
// under the old id can then no longer be found by name).
std::string LoadOrCreateDeviceId(const std::string& dataDir);

// engine::DeviceId::Set(LoadOrCreateDeviceId(dataDir)).
void InstallFileDeviceId(const std::string& dataDir);
// Whether the last load found a damaged id and made a new one (what was stored under the old id
// can no longer be found by name).
bool DeviceIdWasReplaced();

// Whether the text is an identifier as this game makes them: exactly 32 lowercase hexadecimal
// characters. Anything else in the file (a longer text, other characters) is damaged.
bool IsUsableDeviceId(const std::string& id);
inline constexpr size_t kDeviceIdLength = 32;

}  // namespace platform
