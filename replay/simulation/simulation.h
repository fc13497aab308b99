#pragma once
// The run simulation: a recorded run (its seed, animal, board width and taps) played again headless
// at full speed, with nothing above it but the game itself. The headless runner, `--verify`, the
// benchmarks and the score server play runs through it.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "replay/replay.h"

namespace hopper::replay {

struct PlayOptions {
    // Run frames simulated at most; a run not over by then is reported as not over.
    int maxFrames = kMaxRunFrames;
    // Hears every event of the run (the runner's --events lines: engine::EventLog::Line); none is
    // built when empty.
    std::function<void(const std::string& type, int64_t frame, nlohmann::json fields)> events;
    // Called before every frame with its number from 0 (tests meddle with other streams here).
    std::function<void(int frame)> beforeFrame;
    // Asked after every frame (its number from 0): true ends the play there. A check that has seen
    // the run go where its claim cannot follow stops paying for it.
    std::function<bool(int frame)> stop;
};

struct RunOutcome {
    bool playable = true;  // false: the record names an animal this game does not have
    bool over = false;     // the run ended within the frames allowed
    // The run as the game recorded it while playing it back; score, cause and frames only when over.
    Replay record;
};

// Plays a recorded run: a fresh in-memory profile, no window, no sound, no file written. The first
// call loads the game's templates and data (from the build's asset folder); `error` (when given) gets
// one line when the game cannot be set up.
RunOutcome PlayRun(const Replay& replay, const PlayOptions& options = {}, std::string* error = nullptr);

struct VerifyLimits {
    int maxFrames = kMaxRunFrames;  // a replay claiming a longer run is refused without simulating
};

struct Verdict {
    bool matches = false;  // the re-simulated run ended with the claimed score and cause
    int score = 0;         // what the re-simulated run scored
    std::string cause;     // how it ended ("" when it had not ended by the claimed frame count)
    int frames = 0;        // run frames simulated until GameOver
    std::string reason;    // one line when !matches ("score 12 claimed, 10 verified", ...)
};

// Re-simulates the run and compares it with its claim: the score, the cause and the frame of its
// end. Nothing is left behind, so a server may call it any number of times in one process, from any
// thread (for now one verification runs at a time). Not to be called while the same process runs a
// game world of its own.
Verdict VerifyReplay(const Replay& replay, const VerifyLimits& limits = {});

}  // namespace hopper::replay
