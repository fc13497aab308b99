/*
 * Keeps one process-wide string; the reference Get returns sees whatever a later Set stores.
 */
#include "engine/device_id.h"

namespace engine {
namespace {
std::string& id() {
    static std::string value;
    return value;
}
}  // namespace

const std::string& DeviceId::Get() {
    return id();
}
void DeviceId::Set(std::string value) {
    id() = std::move(value);
}

}  // namespace engine
