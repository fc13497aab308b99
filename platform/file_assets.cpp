#include "platform/file_assets.h"

#include "engine/asset_reader.h"
#include "platform/asset_location.h"
#include "platform/atomic_file.h"

namespace platform {

void InstallFileAssets() {
    engine::Assets::SetReader([](const std::string& path) -> engine::Result<std::string> {
        auto read = ReadWholeFile(path);
        if (!read.ok()) return engine::Error{read.error()};
        if (!read->has_value()) return engine::Error{path + ": no such file"};
        return std::move(**read);
    });
    // Tools and tests that never name a folder read the game's own copy; the game itself checks
    // the folder and says what is missing (LocateAssets).
    if (engine::Assets::Dir().empty())
        if (auto dir = LocateAssets(std::nullopt); dir.ok()) engine::Assets::SetDir(*dir);
}

}  // namespace platform
