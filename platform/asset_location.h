#pragma once
// Where the desktop game finds its assets: the folder named on the command line, else beside the
// executable (the build tree's assets/, or ../share/hopper/assets in an installed layout). The web
// build has its own answer (the files preloaded into its virtual file system).
#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"

namespace platform {

// The files a complete asset folder holds, relative to it.
const std::vector<std::string>& RequiredAssets();

// The first candidate folder that holds every required file; else one line naming the folder
// and what is missing from it (or, with no folder chosen, where it looked).
engine::Result<std::string> LocateAssets(const std::optional<std::string>& chosen);

// The folder the running executable lives in; empty when the system does not say.
std::string ExecutableDir();

}  // namespace platform
