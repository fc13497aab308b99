/*
 * Wraps the browser's synchronous localStorage for C++ and builds the preference store and device
 * id on top of it. The JavaScript helpers catch the browser's exceptions and turn them into return
 * codes, which the C++ side maps to an empty optional or an engine::Error. A read takes two calls,
 * one that parks the value and returns its size and one that copies it out. Text that cannot be
 * used is copied to a numbered spare key where the browser allows it, and the game goes on with
 * what could be read or made anew.
 */
#include "platform/web/local_storage.h"

#include <emscripten.h>

#include <cstdlib>

#include "engine/crypto.h"
#include "engine/device_id.h"
#include "engine/log.h"
#include "engine/prefs_document.h"
#include "platform/file_device_id.h"

namespace platform::web {
namespace {

// clang-format off
// -1: no such key or no storage; otherwise the value's UTF-8 length, waiting to be copied.
EM_JS(int, hopper_storage_get, (const char* key), {
    try {
        // Merely touching localStorage can throw when the browser blocks it, so even this test
        // sits inside the try. An absent key gives null, while a stored empty text is a real value
        // of length 0.
        const v = globalThis.localStorage ? localStorage.getItem(UTF8ToString(key)) : null;
        if (v === null) return -1;
        // There is a single slot for the parked value, so the take has to follow its get before
        // another key is read.
        Module.hopperStorageOut = v;
        return lengthBytesUTF8(v);
    } catch (e) {
        return -1;
    }
});
EM_JS(void, hopper_storage_take, (char* dst, int size), {
    stringToUTF8(Module.hopperStorageOut, dst, size);
    Module.hopperStorageOut = null;
});
// 0 when stored; 1 without storage; 2 when the browser refused (full, blocked).
EM_JS(int, hopper_storage_set, (const char* key, const char* value), {
    try {
        if (!globalThis.localStorage) return 1;
        // setItem throws when the quota is exceeded and leaves the key's earlier value in place,
        // so a failed save does not harm the last good one.
        localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
        return 0;
    } catch (e) {
        return 2;
    }
});
EM_JS(void, hopper_storage_remove, (const char* key), {
    try {
        localStorage.removeItem(UTF8ToString(key));
    } catch (e) {
    }
});
EM_JS(int, hopper_storage_available, (), {
    try {
        if (!globalThis.localStorage) return 0;
        // Storage can be present and still refuse writes, so only a real write proves that it
        // works.
        localStorage.setItem('hopper.probe', '1');
        localStorage.removeItem('hopper.probe');
        return 1;
    } catch (e) {
        return 0;
    }
});
EM_JS(void, hopper_storage_persist, (const char* askedKey), {
    try {
        const key = UTF8ToString(askedKey);
        if (!navigator.storage || !navigator.storage.persist || localStorage.getItem(key)) return;
        // The mark is written before asking, so the question is not repeated whatever the answer.
        // If the mark cannot be stored, the exception ends the function and nothing is asked.
        localStorage.setItem(key, new Date().toISOString());
        navigator.storage.persisted().then(function(done) {
            // Returning the inner promise lets the catch below also cover a rejected persist
            // request.
            if (!done) return navigator.storage.persist();
        }).catch(function() {});
    } catch (e) {
    }
});
// clang-format on

}  // namespace

std::optional<std::string> StorageGet(const std::string& key) {
    int length = hopper_storage_get(key.c_str());
    if (length < 0) return std::nullopt;
    // One extra byte holds the terminator that stringToUTF8 writes; the resize then removes it.
    std::string out(static_cast<size_t>(length) + 1, '\0');
    hopper_storage_take(out.data(), length + 1);
    out.resize(static_cast<size_t>(length));
    return out;
}

void StorageRemove(const std::string& key) {
    hopper_storage_remove(key.c_str());
}

engine::Status StorageSet(const std::string& key, const std::string& value) {
    switch (hopper_storage_set(key.c_str(), value.c_str())) {
        case 0:
            return engine::Status{};
        case 1:
            return engine::Error{"this browser gives the page no storage"};
        default:
            return engine::Error{"the browser refused to store " + key + " (storage full or blocked)"};
    }
}

bool StorageAvailable() {
    return hopper_storage_available() == 1;
}

std::optional<std::string> StorageKeepAside(const std::string& base, const std::string& value) {
    for (int n = 1; n < 1000; ++n) {
        std::string key = base + "-" + std::to_string(n);
        // A slot counts as taken when its key exists, even with an empty text. With -1 and -2 in
        // use the value goes under -3, and after -999 the search gives up.
        if (StorageGet(key)) continue;
        // A refusal ends the search at once instead of trying further numbers.
        if (!StorageSet(key, value).ok()) return std::nullopt;
        return key;
    }
    return std::nullopt;
}

engine::PrefsEntries LocalStoragePrefs::Load() {
    // An earlier refusal belongs to the document read at that time, so each Load decides afresh
    // whether saving is allowed.
    refuseSaves_.clear();
    if (!StorageAvailable()) {
        engine::Debug::LogError(
            "prefs: this browser gives the page no storage; progress lasts until the page is closed");
        return {};
    }
    auto text = StorageGet(kPrefsKey);
    if (!text) return {};
    // The same reading as the desktop's file: every readable entry is kept, the whole text is kept
    // aside when something could not be read, and the player hears of a loss once.
    engine::PrefsDocument doc = engine::ParsePrefsDocument(*text);
    if (!doc.damaged) return std::move(doc.entries);
    const std::string kept = std::to_string(doc.entries.size()) + " readable entries";
    if (auto aside = StorageKeepAside(kDamagedPrefsKey, *text)) {
        engine::Debug::LogError("prefs: " + Describe() + " could not all be read (" + doc.problem +
                                "); kept it as " + *aside + " and went on with its " + kept);
        // Writing the readable entries back replaces the damaged text, so the next visit loads
        // normally and does not set aside another copy. This happens only once the original has
        // been kept.
        if (auto clean = engine::FormatPrefsDocument(doc.entries); clean.ok())
            (void)StorageSet(kPrefsKey, *clean);
    } else {
        // A non-empty reason makes Save fail before it touches storage. The readable entries are
        // still returned, so play goes on with them.
        refuseSaves_ = Describe() + " could not all be read and could not be kept aside";
        engine::Debug::LogError("prefs: " + Describe() + " could not all be read (" + doc.problem +
                                ") and could not be kept aside; playing with its " + kept +
                                " and not saving over it");
    }
    if (doc.unreadable > 0) engine::PlayerPrefs::ReportUnreadable();
    return std::move(doc.entries);
}

engine::Status LocalStoragePrefs::Save(const engine::PrefsEntries& entries) {
    if (!refuseSaves_.empty()) return engine::Error{"not saving: " + refuseSaves_};
    // The text is formatted in full before storage is touched, so entries that cannot be formatted
    // leave the stored document as it was.
    auto text = engine::FormatPrefsDocument(entries);
    if (!text.ok()) return engine::Error{text.error()};
    return StorageSet(kPrefsKey, *text);
}

std::string LoadOrCreateDeviceId() {
    auto stored = StorageGet(kDeviceIdKey);
    if (stored && platform::IsUsableDeviceId(*stored)) return *stored;
    if (stored) {
        auto aside = StorageKeepAside(kDamagedDeviceIdKey, *stored);
        engine::Debug::LogError("device id: localStorage[" + std::string(kDeviceIdKey) + "] is damaged; " +
                                (aside ? "kept it as " + *aside : std::string("could not keep it aside")) +
                                " and made a new one");
    }
    std::string id;
    auto bytes = engine::CryptoBackendInstance().RandomBytes(16);
    static const char* digits = "0123456789abcdef";
    if (bytes.ok()) {
        for (uint8_t b : *bytes) {
            // High half first: the byte 0xa7 becomes "a7", and 16 bytes give 32 digits. The
            // fallback below makes the same length, so both kinds of id have one form.
            id += digits[b >> 4];
            id += digits[b & 15];
        }
    } else {
        // No random source: a clock-seeded id still keeps this device's names apart from others'.
        std::srand(static_cast<unsigned>(emscripten_get_now()));
        for (int i = 0; i < 32; ++i) id += digits[std::rand() & 15];
    }
    // A failed save is only logged, and the id still serves for this visit.
    if (auto saved = StorageSet(kDeviceIdKey, id); !saved.ok())
        engine::Debug::LogError("device id: " + saved.error() + "; a new one is made next visit");
    return id;
}

void AttachLocalStorage() {
    engine::DeviceId::Set(LoadOrCreateDeviceId());
    engine::PlayerPrefs::Attach(std::make_unique<LocalStoragePrefs>());
}

void AskPersistentStorageOnce() {
    hopper_storage_persist(kPersistAskedKey);
}

}  // namespace platform::web
