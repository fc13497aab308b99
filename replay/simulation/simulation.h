#pragma once
// The run simulation: a recorded run (its seed, animal, board width and taps) played again headless
// at full speed, with nothing above it but the game itself. The headless runner, `--verify`, the
// benchmarks and the score server play runs through it.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/context.h"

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

// A game ready to play recorded runs: the platform and the game's data (templates, configuration)
// are read once, into a context of the simulator's own; every run then plays in a world of its own
// made inside it (a fresh in-memory profile, no window, no sound, no file written, nothing of one
// run left for the next). One simulator serves one thread at a time; simulators on other threads
// play at the same time.
class Simulator {
public:
    // The game's data from `assetsDir`, else from the folder the current context names, else from
    // beside the executable. Nothing is read before the first run.
    explicit Simulator(std::optional<std::string> assetsDir = std::nullopt);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Sets the game up on first use; false (with one line in `error`) when it cannot start.
    bool Ready(std::string* error = nullptr);
    // Plays a recorded run to its end, or for `options.maxFrames` run frames.
    RunOutcome Play(const Replay& replay, const PlayOptions& options = {});
    // Plays the run again and compares it with its claim: the score, the cause and the frame of its end.
    Verdict Verify(const Replay& replay, const VerifyLimits& limits = {});

private:
    std::optional<std::string> assetsDir_;
    std::unique_ptr<engine::Context> base_;
    bool tried_ = false;
    std::string error_;
};

// The same through this thread's own simulator (made at the first call on each thread, kept until
// the thread ends): safe from any thread, and runs on several threads play at once. Nothing of the
// caller's game is read or changed, so a game may check a run while it plays one of its own.
RunOutcome PlayRun(const Replay& replay, const PlayOptions& options = {}, std::string* error = nullptr);
Verdict VerifyReplay(const Replay& replay, const VerifyLimits& limits = {});

}  // namespace hopper::replay
