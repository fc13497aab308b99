#include "replay/simulation/simulation.h"

#include <sstream>

#include "content/game.h"
#include "content/world_content.h"
#include "engine/asset_reader.h"
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "flow/run_options.h"
#include "replay/simulation/frame_loop.h"
#include "replay/simulation/game_setup.h"

namespace hopper::replay {

namespace {

std::string Describe(int score, const std::string& cause, int frames) {
    return "score " + std::to_string(score) + " (" + (cause.empty() ? "no death" : cause) + ", frame " +
           std::to_string(frames) + ")";
}

std::optional<std::string> CurrentAssetsDir() {
    const std::string& dir = engine::Assets::Dir();
    return dir.empty() ? std::nullopt : std::optional(dir);
}

}  // namespace

Simulator::Simulator(std::optional<std::string> assetsDir)
    : assetsDir_(assetsDir ? std::move(assetsDir) : CurrentAssetsDir()) {}

Simulator::~Simulator() = default;

bool Simulator::Ready(std::string* error) {
    if (!tried_) {
        tried_ = true;
        base_ = std::make_unique<engine::Context>();
        base_->KeepWhatWorldsMake();  // the sounds and pictures a run makes serve every later run
        engine::ContextScope use(*base_);
        // A played run says nothing: what it would log is the game's business, not the caller's.
        engine::Debug::SetSink([](engine::LogLevel, const std::string&) {});
        std::ostringstream err;
        if (!SetUpGameInMemory(err, assetsDir_)) {
            error_ = err.str().empty() ? "the game could not start" : err.str();
            while (!error_.empty() && error_.back() == '\n') error_.pop_back();
        }
    }
    if (!error_.empty() && error) *error = error_;
    return error_.empty();
}

RunOutcome Simulator::Play(const Replay& replay, const PlayOptions& options) {
    RunOutcome out;
    if (!Ready()) {
        out.playable = false;
        return out;
    }
    // The run's world is made inside the simulator's context: it shares the platform and the built
    // data, and starts with everything else (store, streams, managers, sinks) empty.
    engine::ContextScope use(*base_);
    engine::World world;
    UseFreshProfileInMemory();
    engine::Random::InitState(replay.seed);
    RunOptions::Get().playback = replay;
    // The steering reads the record, not the screen, so the widgets have nothing to do here.
    SetUpWorldWithoutUi(world);
    if (options.events) {
        engine::EventLog::SetSink([&world, &options](const std::string& type, nlohmann::json fields) {
            options.events(type, world.time().frameCount, std::move(fields));
        });
        world.sceneLoaded.Add([](const std::string& name) { engine::EventLog::Emit("scene", {{"name", name}}); });
    }
    GameManager::OnRunEnded.Add([&out](const Replay& record, bool) {
        if (out.over) return;
        out.over = true;
        out.record = record;
    });
    FrameLoop loop(world);
    world.LoadSceneImmediate(kSceneGame);
    GameManager* gm = GameManager::Instance.get();
    if (!gm || !gm->replayPlayable()) {
        out.playable = false;
        world.ApplicationQuit();
        return out;
    }
    // Nothing pauses a played-back run, so its frames are the world's.
    for (int i = 0; i < options.maxFrames && !out.over && GameManager::Instance; ++i) {
        if (options.beforeFrame) options.beforeFrame(i);
        loop.StepFixed(engine::InputFrame{});
        if (options.stop && options.stop(i)) break;
    }
    // A run not over by then scored what it scored so far.
    if (!out.over)
        if (GameManager* left = GameManager::Instance.get()) out.record = left->record();
    world.ApplicationQuit();
    return out;
}

Verdict Simulator::Verify(const Replay& replay, const VerifyLimits& limits) {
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
    if (!Ready(&v.reason)) return v;
    int boardRow = 0;
    {
        engine::ContextScope use(*base_);
        boardRow = content::BoardScene().boardRow;
    }
    if (replay.boardWidth != boardRow) {
        v.reason = "recorded on a board " + std::to_string(replay.boardWidth) + " cells wide; this game's is " +
                   std::to_string(boardRow);
        return v;
    }
    // One frame past the claim is enough to know a run that lasts longer.
    PlayOptions options;
    options.maxFrames = replay.frames + 1;
    const RunOutcome run = Play(replay, options);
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
        v.reason = "the file claims " + Describe(replay.score, replay.cause, replay.frames) + "; the run gives " +
                   (v.cause.empty() ? "no death by frame " + std::to_string(replay.frames) + " (score " +
                                          std::to_string(v.score) + ")"
                                    : Describe(v.score, v.cause, v.frames));
    return v;
}

namespace {
Simulator& ThisThreadsSimulator() {
    thread_local Simulator simulator;
    return simulator;
}
}  // namespace

RunOutcome PlayRun(const Replay& replay, const PlayOptions& options, std::string* error) {
    Simulator& s = ThisThreadsSimulator();
    if (!s.Ready(error)) {
        RunOutcome none;
        none.playable = false;
        return none;
    }
    return s.Play(replay, options);
}

Verdict VerifyReplay(const Replay& replay, const VerifyLimits& limits) {
    return ThisThreadsSimulator().Verify(replay, limits);
}

}  // namespace hopper::replay
