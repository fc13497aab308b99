#pragma once
// This device's identifier: a stable random text that makes stored names differ between devices.
// The platform sets it at start-up, before the secure store is first used.
#include <string>

namespace engine {

class DeviceId {
public:
    // Empty until a platform (or a test) sets it.
    static const std::string& Get();
    static void Set(std::string id);
};

}  // namespace engine
