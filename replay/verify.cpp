/*
 * Checks a recorded run by playing it again in a world without a screen and comparing the score,
 * cause of death and frame count it produces with those the record claims. Claims that can be
 * judged without the game are turned down first; then the process state is saved, the game is set
 * up, the seed and playback are put in place, and the world is stepped until the run completes or
 * outlasts its claim. Nearly all of this goes through process-wide state, so calls run one at a
 * time.
 */
#include <mutex>
#include <sstream>

#include "app/runner.h"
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
#include "replay/replay.h"

namespace hopper::replay {

namespace {

// Puts back what a verification changes in the process: the current world, the random streams,
// the run hooks, the event and log sinks, the input; the profile becomes an empty one in memory.
class Quiet {
public:
    // Each SetSink call does two jobs: it installs the silent sink and hands back the one it
    // replaces, which the destructor needs.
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
        // Only the pointer was saved, so the world that was current before must outlive the
        // verification.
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

// Describe(12, "", 300) gives "score 12 (no death, frame 300)".
std::string Describe(int score, const std::string& cause, int frames) {
    return "score " + std::to_string(score) + " (" + (cause.empty() ? "no death" : cause) + ", frame " +
           std::to_string(frames) + ")";
}

}  // namespace

Verdict VerifyReplay(const Replay& replay, const VerifyLimits& limits) {
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    Verdict v;
    // Comes first because the claimed frame count sets how many steps the loop below may take.
    if (replay.frames > limits.maxFrames) {
        v.reason = "the run claims " + std::to_string(replay.frames) + " frames, more than the " +
                   std::to_string(limits.maxFrames) + " allowed";
        return v;
    }
    if (replay.gameVersion != kGameVersion) {
        v.reason = "recorded by game version " + replay.gameVersion + "; this is " + kGameVersion;
        return v;
    }

    // Declared before the local world, so it is destroyed after it: the world is torn down with
    // the sinks still silent, and only then does the old state return.
    Quiet quiet;
    static bool ready = false;
    static std::string setUpError;
    // Setup succeeds at most once per process. A failure's message is kept too, and while it is
    // not empty later calls report it again without another attempt.
    if (!ready && setUpError.empty()) {
        std::ostringstream err;
        ready = app::SetUpGameInMemory(err);
        if (!ready) setUpError = err.str().empty() ? "the game could not start" : err.str();
        while (!setUpError.empty() && setUpError.back() == '\n') setUpError.pop_back();
    }
    if (!ready) {
        v.reason = setUpError;
        return v;
    }
    app::UseFreshProfileInMemory();
    if (replay.boardWidth != content::BoardScene().boardRow) {
        v.reason = "recorded on a board " + std::to_string(replay.boardWidth) +
                   " cells wide; this game's is " + std::to_string(content::BoardScene().boardRow);
        return v;
    }

    engine::Random::InitState(replay.seed);
    // The options go back to their defaults first, so nothing the caller had set reaches the run,
    // and this has to happen before the game scene loads.
    RunOptions::Get() = RunOptions{};
    RunOptions::Get().playback = replay;
    {
        engine::World world;
        // The steering reads the record, not the screen, so the widgets have nothing to do here.
        app::SetUpWorldWithoutUi(world);
        engine::InputFrame empty;
        engine::Input::SetFrame(empty);
        world.LoadSceneImmediate(kSceneGame);
        GameManager* gm = GameManager::Instance.get();
        if (!gm || !gm->replayPlayable()) {
            v.reason = "this game has no character named " + replay.character;
            world.ApplicationQuit();
            return v;
        }
        // Nothing pauses a verified run, so its frames are the world's; one past the claim is enough
        // to know a run that lasts longer.
        for (int i = 0; i <= replay.frames && !gm->recordComplete(); ++i) {
            // A claim of 600 frames allows 601 steps, i from 0 to 600. A negative claim allows
            // none.
            engine::Input::SetFrame(empty);
            // The step is fixed and not measured from a clock, so a slow machine gets the same run
            // as a fast one.
            world.Frame(1.0 / 60.0);
            // Looked up again after each step because the frame may have removed the manager; the
            // old pointer can't be relied on.
            gm = GameManager::Instance.get();
            if (!gm) break;
        }
        // The record belongs to the manager, so its values are copied into the verdict before the
        // world quits. The score is taken even from an unfinished run, for the message; cause and
        // frames only from a complete one.
        const Replay* run = gm ? &gm->record() : nullptr;
        const bool over = gm && gm->recordComplete();
        v.score = run ? run->score : 0;
        v.cause = over && run ? run->cause : "";
        v.frames = over && run ? run->frames : 0;
        world.ApplicationQuit();
    }
    // An empty cause means the run didn't finish, and that fails even when the record's own cause
    // is empty as well.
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
