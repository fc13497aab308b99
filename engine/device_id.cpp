/*
 * Keeps the text in the current context, so a Set reaches only Gets made with that context
 * current.
 */
#include "engine/device_id.h"

#include "engine/context.h"

namespace engine {
namespace {
struct Id {
    std::string value;
};

std::string& id() {
    return Context::Current().Get<Id>().value;
}
}  // namespace

const std::string& DeviceId::Get() {
    return id();
}
void DeviceId::Set(std::string value) {
    id() = std::move(value);
}

}  // namespace engine
