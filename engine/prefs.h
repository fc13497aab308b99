#pragma once
// The per-user preference store: text entries in memory, written through a storage backend (a file
// on the desktop, browser storage on the web). The engine flushes it at the end of every frame that
// changed it and on pause and quit.
#include <map>
#include <memory>
#include <string>

#include "engine/result.h"

namespace engine {

using PrefsEntries = std::map<std::string, std::string>;

class PrefsStorage {
public:
    virtual ~PrefsStorage() = default;
    // What was saved last time; empty when nothing (or nothing usable) was. A storage that finds
    // damaged data deals with it itself (keeps it aside, says so in the log) and returns empty.
    virtual PrefsEntries Load() = 0;
    // Replaces what is stored with `entries`, all or nothing.
    virtual Status Save(const PrefsEntries& entries) = 0;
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
        bool failSaves = false;  // simulate a full disk
    };
    explicit MemoryPrefsStorage(std::shared_ptr<Shelf> shelf = std::make_shared<Shelf>())
        : shelf_(std::move(shelf)) {}

    PrefsEntries Load() override { return shelf_->entries; }
    Status Save(const PrefsEntries& entries) override;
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
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Every entry, in name order (repair tools look through them).
    static const PrefsEntries& Entries();

    // Writes every entry now. With no storage attached the entries only live in memory.
    static Status Save();
    // Whether anything changed since the last successful save.
    static bool IsDirty();
    // Saves when something changed; a single flag test otherwise (it runs every frame).
    static Status FlushIfDirty();

    // Drops all entries and the storage.
    static void ResetForTests();
};

}  // namespace engine
