#pragma once
// A new player on a new device in the current game: a fixed device id and an empty store in memory.
#include <memory>
#include <string>

#include "engine/device_id.h"
#include "engine/prefs.h"

namespace testsupport {

inline void NewPlayer(const std::string& deviceId = "0123456789abcdef0123456789abcdef") {
    engine::DeviceId::Set(deviceId);
    engine::PlayerPrefs::Attach(
        std::make_unique<engine::MemoryPrefsStorage>(std::make_shared<engine::MemoryPrefsStorage::Shelf>()));
}

}  // namespace testsupport
