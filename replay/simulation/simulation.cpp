#include "replay/simulation/simulation.h"

#include <mutex>
#include <sstream>

#include "content/game.h"
#include "content/world_content.h"
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "flow/run_options.h"
#include "replay/simulation/frame_loop.h"
#include "replay/simulation/game_setup.h"

namespace hopper::replay {

namespace {

// Puts back what a played run changes in the process: the current world, the random streams,
// the run hooks, the event and log sinks, the input; the profile becomes an empty one in memory.
class Quiet {
public:
    Quiet()
        : world_(engine::World::Current()),
          random_(engine::Random::Save()),
          options_(RunOptions::Get()),
          events_(engine::EventLog::SetSink(nullptr)),
          log_(engine::Debug::SetSink([](engine::LogLevel, const std::string&) {})) {}
    ~Quiet() {
        engine::PlayerPrefs::ResetForTests();
        engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>());
        engine::Input::SetFrame(engine::InputFrame{});
        engine::World::SetCurrent(world_);
        engine::Random::Restore(random_);
        RunOptions::Get() = options_;
        engine::EventLog::SetSink(std::move(events_));
        engine::Debug::SetSink(std::move(log_));
    }

private:
    engine::World* world_;
    engine::Random::Saved random_;
    RunOptions options_;
    engine::EventLog::Sink events_;
    engine::Debug::Sink log_;
};

std::mutex& PlayLock() {
    static std::mutex lock;
    return lock;
}

// The game's templates and data, read once by the first run played.
bool ReadyToPlay(std::string* error) {
    static bool ready = false;
    static std::string setUpError;
    if (!ready && setUpError.empty()) {
        std::ostringstream err;
        ready = SetUpGameInMemory(err);
        if (!ready) setUpError = err.str().empty() ? "the game could not start" : err.str();
        while (!setUpError.empty() && setUpError.back() == '\n') setUpError.pop_back();
    }
    if (!ready && error) *error = setUpError;
    return ready;
}

RunOutcome PlayLocked(const Replay& replay, const PlayOptions& options) {
    RunOutcome out;
    UseFreshProfileInMemory();
    engine::Random::InitState(replay.seed);
    RunOptions::Get() = RunOptions{};
    RunOptions::Get().playback = replay;
    engine::World world;
    // The steering reads the record, not the screen, so the widgets have nothing to do here.
    SetUpWorldWithoutUi(world);
    if (options.events) {
        engine::EventLog::SetSink([&world, &options](const std::string& type, nlohmann::json fields) {
            options.events(type, world.time().frameCount, std::move(fields));
        });
        world.sceneLoaded.Add([](const std::string& name) {
            engine::EventLog::Emit("scene", {{"name", name}});
        });
    }
    FrameLoop loop(world);
    engine::Input::SetFrame(engine::InputFrame{});
    world.LoadSceneImmediate(kSceneGame);
    GameManager* gm = GameManager::Instance.get();
    if (!gm || !gm->replayPlayable()) {
        out.playable = false;
        world.ApplicationQuit();
        return out;
    }
    // Nothing pauses a played-back run, so its frames are the world's.
    for (int i = 0; i < options.maxFrames && !gm->recordComplete(); ++i) {
        if (options.beforeFrame) options.beforeFrame(i);
        loop.StepFixed(engine::InputFrame{});
        gm = GameManager::Instance.get();
        if (!gm) break;
        if (options.stop && options.stop(i)) break;
    }
    if (gm) {
        out.record = gm->record();
        out.over = gm->recordComplete();
    }
    world.ApplicationQuit();
    return out;
}

std::string Describe(int score, const std::string& cause, int frames) {
    return "score " + std::to_string(score) + " (" + (cause.empty() ? "no death" : cause) + ", frame " +
           std::to_string(frames) + ")";
}

}  // namespace

RunOutcome PlayRun(const Replay& replay, const PlayOptions& options, std::string* error) {
    std::lock_guard<std::mutex> hold(PlayLock());
    Quiet quiet;
    if (!ReadyToPlay(error)) {
        RunOutcome none;
        none.playable = false;
        return none;
    }
    return PlayLocked(replay, options);
}

Verdict VerifyReplay(const Replay& replay, const VerifyLimits& limits) {
    Verdict v;
    if (replay.frames > limits.maxFrames) {
        v.reason = "the run claims " + std::to_string(replay.frames) + " frames, more than the " +
                   std::to_string(limits.maxFrames) + " allowed";
        return v;
    }
    if (replay.gameVersion != kGameVersion) {
        v.reason = "recorded by game version " + replay.gameVersion + "; this is " + kGameVersion;
        return v;
    }
    std::lock_guard<std::mutex> hold(PlayLock());
    Quiet quiet;
    if (!ReadyToPlay(&v.reason)) return v;
    if (replay.boardWidth != content::BoardScene().boardRow) {
        v.reason = "recorded on a board " + std::to_string(replay.boardWidth) +
                   " cells wide; this game's is " + std::to_string(content::BoardScene().boardRow);
        return v;
    }
    // One frame past the claim is enough to know a run that lasts longer.
    PlayOptions options;
    options.maxFrames = replay.frames + 1;
    const RunOutcome run = PlayLocked(replay, options);
    if (!run.playable) {
        v.reason = "this game has no character named " + replay.character;
        return v;
    }
    v.score = run.record.score;
    v.cause = run.over ? run.record.cause : "";
    v.frames = run.over ? run.record.frames : 0;
    v.matches =
        !v.cause.empty() && v.score == replay.score && v.cause == replay.cause && v.frames == replay.frames;
    if (!v.matches)
        v.reason = "the file claims " + Describe(replay.score, replay.cause, replay.frames) +
                   "; the run gives " +
                   (v.cause.empty() ? "no death by frame " + std::to_string(replay.frames) + " (score " +
                                          std::to_string(v.score) + ")"
                                    : Describe(v.score, v.cause, v.frames));
    return v;
}

}  // namespace hopper::replay
