#pragma once
// Recorded runs in the data folder: the last run and the best one, each written whole or not at all.
#include <string>

#include "engine/result.h"
#include "replay/replay.h"

namespace hopper::app {

// `<data folder>/replays`, holding last.json and best.json.
std::string ReplayDir(const std::string& dataDir);

// Writes the run as last.json, and as best.json when it beats the best one kept (or none is kept).
// A damaged best.json is reported in one line and kept aside. Failures are logged, never fatal.
void SaveRunReplays(const std::string& dataDir, const replay::Replay& run);

}  // namespace hopper::app
