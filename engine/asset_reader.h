#pragma once
// Read-only access to the game's bundled assets (data files, shaders, font). Game code names a file
// relative to the asset directory; the platform installs the reader (plain files on the desktop,
// the packaged file system on the web).
#include <functional>
#include <string>
#include <string_view>

#include "engine/result.h"

namespace engine {

class Assets {
public:
    // Reads the file at a full path; an error when it is missing or unreadable.
    using Reader = std::function<Result<std::string>(const std::string& path)>;
    static void SetReader(Reader reader);

    // The asset directory: empty until the platform finds it (tests point it at fixtures).
    static void SetDir(std::string dir);
    static const std::string& Dir();
    static std::string PathOf(std::string_view relative);

    static Result<std::string> ReadText(std::string_view relative);
    // A file by its full path, through the same reader (fixtures in tests).
    static Result<std::string> ReadFile(const std::string& path);
};

}  // namespace engine
