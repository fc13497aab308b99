/*
 * Finds the folder that holds the game's data and shader files. LocateAssets checks the one folder
 * it was given or, without one, two places derived from the executable's path, and takes the first
 * that lacks no required file. A given folder that is incomplete is an error, with no fall back to
 * the other places. What each rejected folder lacks is gathered along the way and ends up in the
 * error message.
 */
#include "platform/asset_location.h"

#include <filesystem>
#include <system_error>

#include "engine/json_text.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// What is missing from `dir`, as a list for a message; empty when it is complete.
std::string MissingFrom(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return "the folder itself";
    std::string missing;
    int count = 0;
    for (const std::string& file : RequiredAssets())
        if (!fs::is_regular_file(dir / file, ec)) {
            // Counting goes on past the third name, so five missing files give three names and
            // then " and 2 more".
            if (++count <= 3) missing += (missing.empty() ? "" : ", ") + file;
        }
    if (count > 3) missing += " and " + std::to_string(count - 3) + " more";
    return missing;
}

}  // namespace

const std::vector<std::string>& RequiredAssets() {
    static const std::vector<std::string> files = {
        "data/board_preset.json", "data/board_scene.json",
        "data/characters.json",   "data/config.json",
        "data/hazards.json",      "data/models.json",
        "data/motion.json",       "data/mystery_boxes.json",
        "data/player.json",       "shaders/GradientBackground.glsl"};
    return files;
}

std::string ExecutableDir() {
#ifdef __EMSCRIPTEN__
    return {};  // the browser's files sit where its build preloads them
#endif
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string();
}

engine::Result<std::string> LocateAssets(const std::optional<std::string>& chosen) {
    if (chosen) {
        std::string missing = MissingFrom(*chosen);
        if (missing.empty()) return *chosen;
        return engine::Error{"assets folder " + engine::OneLine(*chosen) + " is incomplete: missing " +
                             missing};
    }
    // For a binary /usr/bin/x this is /usr/bin, which makes the candidates below /usr/bin/assets
    // and /usr/share/hopper/assets.
    const std::string exe = ExecutableDir();
    // With an empty folder the candidates would become relative paths and depend on the working
    // directory.
    if (exe.empty())
        return engine::Error{"cannot tell where the game is installed: name its assets with --assets DIR"};
    // The build tree keeps assets/ beside the binary; an installed game keeps them under share/.
    const fs::path candidates[] = {fs::path(exe) / "assets",
                                   fs::path(exe).parent_path() / "share/hopper/assets"};
    std::string tried;
    for (const fs::path& dir : candidates) {
        std::string missing = MissingFrom(dir);
        if (missing.empty()) return dir.lexically_normal().string();
        tried += (tried.empty() ? "" : "; ") + engine::OneLine(dir.lexically_normal().string()) + " lacks " +
                 missing;
    }
    return engine::Error{"no assets found beside the game (" + tried + "): name them with --assets DIR"};
}

}  // namespace platform
