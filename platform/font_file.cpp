/*
 * Finds a usable font file, reads all its bytes into memory and has engine::Font build a font from
 * them.
 */
#include "platform/font_file.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/asset_reader.h"
#include "engine/log.h"

#ifndef HOPPER_SYSTEM_FONT_FILE
// A build may define this macro to point at another system font.
#define HOPPER_SYSTEM_FONT_FILE "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"
#endif

namespace platform {

std::string DefaultFontPath() {
    // The game's own copy first, then the system's (fonts-comfortaa).
    const std::string own = engine::Assets::PathOf("fonts/Comfortaa-Bold.ttf");
    for (const std::string& path : {own, std::string(HOPPER_SYSTEM_FONT_FILE)})
        if (std::ifstream(path, std::ios::binary)) return path;
    // With neither file readable, the game's own path is returned, so LoadFont fails on it and
    // names it in the log.
    return own;
}

std::shared_ptr<engine::Font> LoadFont(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        engine::Debug::LogError("font: cannot open " + path);
        return nullptr;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    auto font = engine::Font::FromTtf(std::move(bytes), &why);
    if (!font) engine::Debug::LogError("font: " + path + ": " + why);
    return font;
}

std::shared_ptr<engine::Font> LoadDefaultFont() {
    return LoadFont(DefaultFontPath());
}

}  // namespace platform
