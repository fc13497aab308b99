#include "platform/file_device_id.h"

#include <random>

#include "engine/context.h"
#include "engine/crypto.h"
#include "engine/device_id.h"
#include "engine/log.h"
#include "platform/atomic_file.h"

namespace platform {
namespace {

std::string NewId() {
    static const char* digits = "0123456789abcdef";
    auto bytes = engine::CryptoBackendInstance().RandomBytes(16);
    engine::Bytes raw;
    if (bytes.ok()) {
        raw = *bytes;
    } else {
        std::random_device device;
        for (int i = 0; i < 16; ++i) raw.push_back(static_cast<uint8_t>(device()));
    }
    std::string id;
    for (uint8_t b : raw) {
        id += digits[b >> 4];
        id += digits[b & 15];
    }
    return id;
}

// Whether the game's last load made a new id in place of a damaged one.
struct Loaded {
    bool replaced = false;
};
bool& Replaced() {
    return engine::Context::Current().Get<Loaded>().replaced;
}

// The id the file holds: one line, with or without its line end.
std::string IdOf(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

}  // namespace

bool IsUsableDeviceId(const std::string& id) {
    if (id.size() != kDeviceIdLength) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string LoadOrCreateDeviceId(const std::string& dataDir) {
    const std::string path = dataDir + "/device-id";
    Replaced() = false;
    RemoveStaleTemporaries(path);
    // A few bytes more than an id and its line end tell a damaged file from a good one; nothing
    // larger is ever read into memory.
    auto read = ReadFileCapped(path, kDeviceIdLength + 8);
    if (!read.ok()) {
        // Never replace a file we could not read: it may hold the id all saved entries depend on.
        std::string id = NewId();
        engine::Debug::LogError("device id: " + read.error() + "; using a new id for this session only");
        return id;
    }
    std::string damagedNote;
    if (read->has_value()) {
        std::string id = IdOf((*read)->bytes);
        if (!(*read)->tooLarge && IsUsableDeviceId(id)) return id;
        auto aside = MoveAside(path);
        if (!aside.ok()) {
            engine::Debug::LogError("device id: " + path + " is damaged and could not be kept aside (" +
                                    aside.error() + "); using a new id for this session only");
            return NewId();
        }
        Replaced() = true;
        damagedNote = path + " is damaged (not one line of 32 hexadecimal digits); kept it as " + *aside +
                      ", made a new id: entries stored under the old id are no longer reachable";
    }
    std::string id = NewId();
    engine::Status made = EnsureDirectory(dataDir);
    if (made.ok()) made = WriteFileAtomically(path, id + "\n");
    if (!made.ok()) {
        engine::Debug::LogError("device id: " + (damagedNote.empty() ? "" : damagedNote + "; ") +
                                made.error() + "; using the new id for this session only");
    } else if (!damagedNote.empty()) {
        engine::Debug::LogError("device id: " + damagedNote);
    }
    return id;
}

bool DeviceIdWasReplaced() {
    return Replaced();
}

void InstallFileDeviceId(const std::string& dataDir) {
    engine::DeviceId::Set(LoadOrCreateDeviceId(dataDir));
}

}  // namespace platform
