#pragma once
// The desktop preference file: `prefs.json` in the player's data directory, one JSON object from
// stored entry name to stored value text.
#include <string>

#include "engine/prefs.h"

namespace platform {

// $XDG_DATA_HOME/hopper, else ~/.local/share/hopper.
std::string DefaultDataDir();

class FilePrefsStorage final : public engine::PrefsStorage {
public:
    explicit FilePrefsStorage(std::string dataDir);

    // A missing file gives no entries. A damaged one (not JSON, not an object of texts) is renamed to
    // prefs.json.damaged-<n>, one log line says so, and no entries are returned. If the file cannot be
    // read or kept aside, saving is refused for the session rather than write over it.
    engine::PrefsEntries Load() override;
    engine::Status Save(const engine::PrefsEntries& entries) override;
    std::string Describe() const override { return path_; }

    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
    std::string refuseSaves_;  // why saving would destroy something we could not read
};

// Attaches a FilePrefsStorage over `dataDir` to the engine's preference store.
void AttachFilePrefs(const std::string& dataDir);

}  // namespace platform
