#pragma once
// The browser's localStorage: the preference store's document under one key (so every save is all
// or nothing), the device id under its own. Where the browser refuses storage (private windows,
// blocked cookies) progress lives for the page's lifetime only, and one log line says so.
#include <optional>
#include <string>

#include "engine/prefs.h"

namespace platform::web {

// Keys of everything the game keeps in the page's storage.
inline constexpr const char* kPrefsKey = "hopper.prefs";
inline constexpr const char* kDamagedPrefsKey = "hopper.prefs.damaged";  // "-<n>" is added
inline constexpr const char* kDeviceIdKey = "hopper.device-id";
inline constexpr const char* kDamagedDeviceIdKey = "hopper.device-id.damaged";
inline constexpr const char* kPersistAskedKey = "hopper.persist-asked";

// Raw access; nothing when the key is absent or storage is unavailable.
std::optional<std::string> StorageGet(const std::string& key);
engine::Status StorageSet(const std::string& key, const std::string& value);
void StorageRemove(const std::string& key);
bool StorageAvailable();
// Writes `value` under `base`-1, -2, ... (the first free one) and returns that key.
std::optional<std::string> StorageKeepAside(const std::string& base, const std::string& value);

class LocalStoragePrefs final : public engine::PrefsStorage {
public:
    // A document that is not a JSON object of texts is kept aside under hopper.prefs.damaged-<n>
    // and the game starts with no saved preferences; one log line says so. If it cannot be kept
    // aside, saving is refused for the page's lifetime rather than write over it.
    engine::PrefsEntries Load() override;
    engine::Status Save(const engine::PrefsEntries& entries) override;
    std::string Describe() const override { return std::string("localStorage[") + kPrefsKey + "]"; }

private:
    std::string refuseSaves_;
};

// The device id from hopper.device-id, or a new one (32 hex digits from the browser's random
// source) stored there; a damaged one is kept aside first.
std::string LoadOrCreateDeviceId();

// Attaches both to the engine.
void AttachLocalStorage();

// Asks the browser once per device not to evict the page's storage (navigator.storage.persist).
void AskPersistentStorageOnce();

}  // namespace platform::web
