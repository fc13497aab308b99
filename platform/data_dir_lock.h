#pragma once
// One game at a time on a data folder: two copies writing the same store would each overwrite the
// other's progress. The lock is the `lock` file in the folder, held for the life of the process and
// let go by the system when the process ends, however it ends.
#include <string>

#include "engine/result.h"

namespace platform {

// Takes the folder's lock (creating the folder when needed). Taking it again in the same process for
// the same folder succeeds. Fails, saying so, when another process holds it.
engine::Status LockDataDir(const std::string& dataDir);

}  // namespace platform
