#pragma once
// The per-user preference store: text entries in memory, written through a storage backend (a file
// on the desktop, browser storage on the web). The game writes it at the end of every frame that
// changed it (a killed game loses nothing) and makes it durable (safe from a power cut) at most every
// few seconds and always at pause, game over, scene change and quit.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/result.h"

namespace engine {

using PrefsEntries = std::map<std::string, std::string>;

class PrefsStorage {
public:
    virtual ~PrefsStorage() = default;
    // What was saved last time; empty when nothing (or nothing usable) was. A storage that finds
    // damaged data deals with it itself (keeps it aside, says so in the log) and returns empty.
    virtual PrefsEntries Load() = 0;
    // Replaces what is stored with `entries`, all or nothing. Once it returns, a killed process keeps
    // the new entries; a power cut may still undo the change until Sync.
    virtual Status Save(const PrefsEntries& entries) = 0;
    // Makes the last save survive a power cut. Storage that is durable at once needs nothing here.
    virtual Status Sync() { return {}; }
    // Where the entries live, for log lines.
    virtual std::string Describe() const = 0;
};

// Keeps the entries in a shelf that the test holds on to, so a "restart" is a new storage over the
// same shelf.
class MemoryPrefsStorage final : public PrefsStorage {
public:
    struct Shelf {
        PrefsEntries entries;
        int saves = 0;
        int syncs = 0;
        bool failSaves = false;  // simulate a full disk
    };
    explicit MemoryPrefsStorage(std::shared_ptr<Shelf> shelf = std::make_shared<Shelf>())
        : shelf_(std::move(shelf)) {}

    PrefsEntries Load() override { return shelf_->entries; }
    Status Save(const PrefsEntries& entries) override;
    Status Sync() override {
        ++shelf_->syncs;
        return {};
    }
    std::string Describe() const override { return "memory"; }
    const std::shared_ptr<Shelf>& shelf() const { return shelf_; }

private:
    std::shared_ptr<Shelf> shelf_;
};

class PlayerPrefs {
public:
    // Installs the storage and replaces the entries in memory with what it loads.
    static void Attach(std::unique_ptr<PrefsStorage> storage);

    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    // A name or value over the stored form's bounds (engine/prefs_document.h), or a new entry past
    // its count, is refused with a log line (false): the rest of the store keeps saving.
    static bool SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Every entry, in name order (repair tools look through them).
    static const PrefsEntries& Entries();

    // Writes every entry now and makes it durable. With no storage attached the entries only live in
    // memory.
    static Status Save();
    // Whether anything changed since the last successful save.
    static bool IsDirty();
    // Saves when something changed; a single flag test otherwise (it runs every frame).
    static Status FlushIfDirty();

    // The end of a frame: saves what changed, and makes it durable when a sync was asked for or the
    // last one is kSyncInterval seconds old. `now` is a steady clock in seconds (the caller's).
    static Status EndOfFrame(double now);
    // The next EndOfFrame makes what is saved durable (a run ended, a scene changed).
    static void RequestSync();
    // Saves what changed and makes it durable now (pause, quit).
    static Status Sync();
    static constexpr double kSyncInterval = 3.0;

    struct Counts {
        int saves = 0;  // successful writes to the storage
        int syncs = 0;  // successful syncs
    };
    static Counts counts();

    // A storage that had to leave something unreadable behind while loading says so here; the menu
    // tells the player once and then acknowledges it.
    static void ReportUnreadable();
    static bool SomethingWasUnreadable();
    static void AcknowledgeUnreadable();

    // A scratch store for a run that is watched, not played: what the player has is saved and set
    // aside, the entries become just the `carried` ones (copied, e.g. the cipher's install number),
    // and nothing written until EndScratch reaches the storage. EndScratch throws the scratch
    // entries away and brings the player's back as they were. A second Begin starts a new scratch.
    static void BeginScratch(const std::vector<std::string>& carried);
    static void EndScratch();
    static bool InScratch();

};

}  // namespace engine
