#include "engine/prefs.h"

#include "engine/log.h"

namespace engine {
namespace {

struct Store {
    PrefsEntries entries;
    std::unique_ptr<PrefsStorage> storage;
    bool dirty = false;
    bool failing = false;  // the last save failed: say so once, not every frame
};

Store& store() {
    static Store s;
    return s;
}

}  // namespace

Status MemoryPrefsStorage::Save(const PrefsEntries& entries) {
    if (shelf_->failSaves) return Error{"memory shelf refuses writes"};
    shelf_->entries = entries;
    ++shelf_->saves;
    return {};
}

void PlayerPrefs::Attach(std::unique_ptr<PrefsStorage> storage) {
    Store& s = store();
    s.storage = std::move(storage);
    s.entries = s.storage ? s.storage->Load() : PrefsEntries{};
    s.dirty = false;
    s.failing = false;
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    const auto& entries = store().entries;
    auto it = entries.find(key);
    return it == entries.end() ? defaultValue : it->second;
}

void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    Store& s = store();
    auto [it, inserted] = s.entries.try_emplace(key, value);
    if (inserted) {
        s.dirty = true;
    } else if (it->second != value) {
        it->second = value;
        s.dirty = true;
    }
}

const PrefsEntries& PlayerPrefs::Entries() {
    return store().entries;
}

bool PlayerPrefs::HasKey(const std::string& key) {
    return store().entries.count(key) != 0;
}

void PlayerPrefs::DeleteKey(const std::string& key) {
    if (store().entries.erase(key) != 0) store().dirty = true;
}

void PlayerPrefs::DeleteAll() {
    Store& s = store();
    if (s.entries.empty()) return;
    s.entries.clear();
    s.dirty = true;
}

Status PlayerPrefs::Save() {
    Store& s = store();
    if (!s.storage) {
        s.dirty = false;
        return {};
    }
    Status saved = s.storage->Save(s.entries);
    if (saved.ok()) {
        if (s.failing) Debug::Log("prefs: saved to " + s.storage->Describe() + " again");
        s.dirty = false;
        s.failing = false;
    } else {
        // Stay dirty so that the next flush tries again; nothing in memory is lost.
        if (!s.failing)
            Debug::LogError("prefs: could not save to " + s.storage->Describe() + ": " + saved.error());
        s.failing = true;
    }
    return saved;
}

bool PlayerPrefs::IsDirty() {
    return store().dirty;
}

Status PlayerPrefs::FlushIfDirty() {
    if (!store().dirty) return {};
    return Save();
}

void PlayerPrefs::ResetForTests() {
    Store& s = store();
    s.entries.clear();
    s.storage.reset();
    s.dirty = false;
    s.failing = false;
}

}  // namespace engine
