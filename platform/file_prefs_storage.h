#pragma once
// The desktop preference file: `prefs.json` in the player's data directory, one JSON object from
// stored entry name to stored value text (the form of engine/prefs_document.h).
#include <optional>
#include <string>

#include "engine/prefs.h"
#include "engine/prefs_document.h"
#include "platform/atomic_file.h"

namespace platform {

// $XDG_DATA_HOME/hopper, else $HOME/.local/share/hopper, else the home the password database gives
// this user; empty when there is none of these (the caller refuses to start: see kNoDataDirMessage).
std::string DefaultDataDir();
// The same from given values (relative ones do not count), for tests.
std::string DataDirFrom(const char* xdgDataHome, const char* home,
                        const std::optional<std::string>& passwdHome);
inline constexpr const char* kNoDataDirMessage =
    "no folder for saved progress: HOME is not set and this user has no home; set XDG_DATA_HOME (or use "
    "--data-dir DIR)";

class FilePrefsStorage final : public engine::PrefsStorage {
public:
    explicit FilePrefsStorage(std::string dataDir);

    // A missing file gives no entries. A file that cannot all be read (broken lines, values that are
    // not texts, more than the size cap) is kept aside as prefs.json.damaged-<n>, byte for byte; every
    // entry that could be read is kept and written back at once, one log line says so, and the store
    // reports that something was unreadable. If the file cannot be read or kept aside, saving is
    // refused for the session rather than write over it.
    engine::PrefsEntries Load() override;
    // The entries that changed since the last save go, as one line, onto the end of the journal beside
    // the file (prefs.json.journal): a killed game keeps every line it finished, and a line cut off by
    // the kill is dropped at the next start. The whole file is written again (a new file renamed over
    // the old one, through a link to where it leads) when the journal grows long, at every Sync and at
    // a start that finds lines in the journal; each of these empties it.
    engine::Status Save(const engine::PrefsEntries& entries) override;
    // The whole store written and flushed to disk, the journal emptied.
    engine::Status Sync() override;
    std::string Describe() const override { return path_; }

    const std::string& path() const { return path_; }
    const std::string& journalPath() const { return journalPath_; }
    // A journal longer than this is folded into the file at the next save.
    static constexpr size_t kJournalFoldBytes = 64 * 1024;

private:
    engine::Status Rewrite(const engine::PrefsEntries& entries, Durability durability);
    engine::PrefsEntries ReplayJournal(engine::PrefsEntries entries);

    std::string dir_;
    std::string path_;
    std::string journalPath_;
    std::string refuseSaves_;  // why saving would destroy something we could not read
    engine::PrefsDocumentFormatter formatter_;
    AppendLog journal_;
    engine::PrefsEntries saved_;  // what the file and its journal hold together
    bool savedKnown_ = false;     // saved_ is what is on disk
};

// Attaches a FilePrefsStorage over `dataDir` to the engine's preference store.
void AttachFilePrefs(const std::string& dataDir);

}  // namespace platform
