/*
 * Stores a finished run in the replays folder. The last run is written first and its failure does
 * not stop the best one from being tried; the best file changes when the new score is higher.
 * Every failure ends in a logged warning, so the caller gets no result to check.
 */
#include "app/replay_files.h"

#include <filesystem>

#include "engine/log.h"
#include "platform/atomic_file.h"

namespace hopper::app {

std::string ReplayDir(const std::string& dataDir) {
    return dataDir + "/replays";
}

void SaveRunReplays(const std::string& dataDir, const replay::Replay& run) {
    const std::string dir = ReplayDir(dataDir);
    if (auto made = platform::EnsureDirectory(dir); !made.ok()) {
        engine::Debug::LogWarning("replay: the run was not saved: " + made.error());
        return;
    }
    const std::string text = replay::WriteReplay(run);
    if (auto last = platform::WriteFileAtomically(dir + "/last.json", text); !last.ok())
        engine::Debug::LogWarning("replay: the last run was not saved: " + last.error());

    const std::string bestPath = dir + "/best.json";
    // Stays true when no best run exists, so the first run becomes the best.
    bool better = true;
    std::error_code ec;
    if (std::filesystem::exists(bestPath, ec)) {
        auto best = replay::ReadReplayFile(bestPath);
        if (best.ok()) {
            // An equal score keeps the older run.
            better = run.score > best->score;
        } else {
            // Once the damaged file is moved, `better` is still true and this run takes the freed
            // path.
            auto aside = platform::MoveAside(bestPath);
            engine::Debug::LogWarning("replay: the best run is ignored: " + best.error() +
                                      (aside.ok() ? " (kept as " + *aside + ")" : " (left as it is)"));
            if (!aside.ok()) return;  // never write over what could not be kept aside
        }
    }
    if (!better) return;
    if (auto saved = platform::WriteFileAtomically(bestPath, text); !saved.ok())
        engine::Debug::LogWarning("replay: the best run was not saved: " + saved.error());
}

}  // namespace hopper::app
