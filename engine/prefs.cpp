/*
 * Edits change only a map in memory and raise a dirty flag; writing to the storage and making it
 * durable are two later steps, each with its own flag. A successful write clears dirty and raises
 * unsynced, and a successful sync clears that. A failed step leaves its flag up, so a later call
 * tries again. During a scratch run the player's map is parked in the same shared state, and its
 * presence turns both steps into successes that do nothing.
 */
#include "engine/prefs.h"

#include <optional>

#include "engine/context.h"
#include "engine/log.h"
#include "engine/prefs_document.h"

namespace engine {
namespace {

struct Store {
    PrefsEntries entries;
    std::unique_ptr<PrefsStorage> storage;
    bool dirty = false;
    bool failing = false;   // the last save failed: say so once, not every frame
    bool unsynced = false;  // saved, but a power cut could still undo it
    bool syncRequested = false;
    bool syncFailing = false;
    bool unreadable = false;   // the last load left something behind
    bool refusedOnce = false;  // an entry over the bounds was refused (said once)
    // Empty until the first EndOfFrame, then the time that started the current interval: that
    // first frame, or the last attempt made by EndOfFrame, even a failed one. Save and Sync leave
    // it alone.
    std::optional<double> lastSync;
    PlayerPrefs::Counts counts;
    // While a watched run plays: the player's entries, and whether they still had to be saved.
    std::optional<PrefsEntries> kept;
    bool keptDirty = false;
};

Store& store() {
    return Context::Current().Get<Store>();
}

}  // namespace

Status MemoryPrefsStorage::Save(const PrefsEntries& entries) {
    // Refusing before the assignment keeps the shelf's old entries whole.
    if (shelf_->failSaves) return Error{"memory shelf refuses writes"};
    shelf_->entries = entries;
    ++shelf_->saves;
    return {};
}

void PlayerPrefs::Attach(std::unique_ptr<PrefsStorage> storage) {
    Store& s = store();
    s.storage = std::move(storage);
    s.dirty = false;
    s.failing = false;
    s.unsynced = s.syncRequested = s.syncFailing = false;
    // Cleared before Load runs, so a report the storage makes while loading survives.
    s.unreadable = false;
    s.lastSync.reset();
    s.kept.reset();
    s.entries = s.storage ? s.storage->Load() : PrefsEntries{};
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    const auto& entries = store().entries;
    auto it = entries.find(key);
    return it == entries.end() ? defaultValue : it->second;
}

bool PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    Store& s = store();
    // An entry the stored form could not hold is refused here, alone, rather than stopping every
    // later save of the whole store.
    const bool tooMany = s.entries.size() >= kMaxPrefsEntries && s.entries.count(key) == 0;
    // A full store still accepts a new value for a key it already holds, since tooMany needs the
    // key to be absent.
    if (key.size() > kMaxPrefsNameBytes || value.size() > kMaxPrefsValueBytes || tooMany) {
        if (!s.refusedOnce)
            Debug::LogError("prefs: an entry of " + std::to_string(value.size()) +
                            " bytes was not stored: over the store's bounds");
        s.refusedOnce = true;
        return false;
    }
    auto [it, inserted] = s.entries.try_emplace(key, value);
    if (inserted) {
        s.dirty = true;
    } else if (it->second != value) {
        // Storing an equal value leaves the store clean, so setting the same thing every frame
        // causes no writes.
        it->second = value;
        s.dirty = true;
    }
    return true;
}

const PrefsEntries& PlayerPrefs::Entries() {
    return store().entries;
}

bool PlayerPrefs::HasKey(const std::string& key) {
    return store().entries.count(key) != 0;
}

void PlayerPrefs::DeleteKey(const std::string& key) {
    // Erasing a key that is not there changes nothing and must not cause a write.
    if (store().entries.erase(key) != 0) store().dirty = true;
}

void PlayerPrefs::DeleteAll() {
    Store& s = store();
    if (s.entries.empty()) return;
    s.entries.clear();
    s.dirty = true;
}

namespace {

Status Write(Store& s) {
    // Dirty is dropped although nothing was written, so later flushes return at once. BeginScratch
    // relies on this branch being closed until it has set `kept`.
    if (!s.storage || s.kept) {
        s.dirty = false;
        return {};
    }
    Status saved = s.storage->Save(s.entries);
    if (saved.ok()) {
        if (s.failing) Debug::Log("prefs: saved to " + s.storage->Describe() + " again");
        s.dirty = false;
        s.failing = false;
        s.unsynced = true;
        ++s.counts.saves;
    } else {
        // Stay dirty so that the next flush tries again; nothing in memory is lost.
        if (!s.failing)
            Debug::LogError("prefs: could not save to " + s.storage->Describe() + ": " + saved.error());
        s.failing = true;
    }
    return saved;
}

Status SyncStorage(Store& s) {
    if (!s.storage || !s.unsynced || s.kept) return {};
    Status synced = s.storage->Sync();
    if (synced.ok()) {
        s.unsynced = false;
        s.syncFailing = false;
        ++s.counts.syncs;
    } else {
        if (!s.syncFailing)
            Debug::LogError("prefs: could not make " + s.storage->Describe() + " durable: " + synced.error());
        s.syncFailing = true;
    }
    return synced;
}

}  // namespace

Status PlayerPrefs::Save() {
    Store& s = store();
    // Writes even when nothing is dirty, unlike Sync. A failed write returns before the sync.
    if (Status written = Write(s); !written.ok()) return written;
    return SyncStorage(s);
}

bool PlayerPrefs::IsDirty() {
    return store().dirty;
}

Status PlayerPrefs::FlushIfDirty() {
    if (!store().dirty) return {};
    return Write(store());
}

Status PlayerPrefs::EndOfFrame(double now) {
    Store& s = store();
    if (s.dirty) {
        // Returning here leaves syncRequested set, so the request waits for a frame whose write
        // succeeds.
        if (Status written = Write(s); !written.ok()) return written;
    }
    if (!s.lastSync) s.lastSync = now;
    // With the first frame at 10.0 and a save at 11.0, the sync comes at the first frame from 13.0
    // on. A request skips the wait.
    if (s.syncRequested || (s.unsynced && now - *s.lastSync >= kSyncInterval)) {
        // Cleared before the outcome is known: after a failed sync, unsynced stays set and the
        // next try comes an interval later, not on the next frame.
        s.syncRequested = false;
        s.lastSync = now;
        return SyncStorage(s);
    }
    return {};
}

void PlayerPrefs::RequestSync() {
    store().syncRequested = true;
}

Status PlayerPrefs::Sync() {
    Store& s = store();
    if (s.dirty) {
        if (Status written = Write(s); !written.ok()) return written;
    }
    s.syncRequested = false;
    return SyncStorage(s);
}

PlayerPrefs::Counts PlayerPrefs::counts() {
    return store().counts;
}

void PlayerPrefs::ReportUnreadable() {
    store().unreadable = true;
}
bool PlayerPrefs::SomethingWasUnreadable() {
    return store().unreadable;
}
void PlayerPrefs::AcknowledgeUnreadable() {
    store().unreadable = false;
}

void PlayerPrefs::BeginScratch(const std::vector<std::string>& carried) {
    Store& s = store();
    // Only the first Begin parks the player's entries. A second one before EndScratch must not
    // replace them with scratch ones.
    if (!s.kept) {
        (void)Sync();  // a failure keeps them dirty: they are saved after the scratch
        s.kept = std::move(s.entries);
        // Read after the Sync above, so it is true only when that write failed.
        s.keptDirty = s.dirty;
    }
    s.entries.clear();
    // Values come from the parked entries, so a second Begin undoes scratch changes to carried
    // keys too. Keys the player lacks are skipped.
    for (const std::string& key : carried)
        if (auto it = s.kept->find(key); it != s.kept->end()) s.entries.insert(*it);
    s.dirty = false;
}

void PlayerPrefs::EndScratch() {
    Store& s = store();
    if (!s.kept) return;
    s.entries = std::move(*s.kept);
    // Brings back an unsaved state from before the scratch, so the next flush retries that write.
    s.dirty = s.keptDirty;
    s.kept.reset();
}

bool PlayerPrefs::InScratch() {
    return store().kept.has_value();
}

}  // namespace engine
