#pragma once
// Loading the game's font from disk (the engine's Font only sees bytes).
#include <memory>
#include <string>

#include "engine/font.h"

namespace platform {

// The font copied into the build's assets at configure time, else the system's copy of it.
std::string DefaultFontPath();

// Null, with a log line naming the file and the reason, when it cannot be read or is no font.
std::shared_ptr<engine::Font> LoadFont(const std::string& path);
std::shared_ptr<engine::Font> LoadDefaultFont();

}  // namespace platform
