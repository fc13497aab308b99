#include "flow/watching.h"

#include <optional>

#include "engine/context.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "flow/run_options.h"
#include "profile/crypto.h"

namespace hopper {
namespace {

struct State {
    std::optional<WatchedRun> current;
    std::optional<WatchedRun> starting;  // asked for; its scene comes at the end of the frame
    bool leaving = false;
    int speed = 1;
};

// The game's own: a run watched in one game is not watched in another.
State& state() {
    return engine::Context::Current().Get<State>();
}

constexpr const char* kGameScene = "InGame";

void LoadGame(const WatchedRun& run) {
    RunOptions::Get().playback = run.run;
    engine::SceneManager::LoadScene(kGameScene);
}

}  // namespace

const WatchedRun* Watching::Current() {
    State& s = state();
    if (s.starting) return &*s.starting;
    return s.current && !s.leaving ? &*s.current : nullptr;
}

void Watching::Queue(WatchedRun run) {
    State& s = state();
    s.starting = std::move(run);
    s.leaving = false;
    s.speed = 1;
    RunOptions::Get().playback = s.starting->run;
}

void Watching::Start(WatchedRun run) {
    Queue(std::move(run));
    engine::SceneManager::LoadScene(kGameScene);
}

void Watching::Again() {
    State& s = state();
    if (!s.current || s.leaving) return;
    s.starting = s.current;
    LoadGame(*s.starting);
}

void Watching::Leave(const std::string& scene) {
    State& s = state();
    if (!s.current && !s.starting) return;
    s.starting.reset();
    s.leaving = true;
    s.speed = 1;
    RunOptions::Get().playback.reset();
    engine::SceneManager::LoadScene(scene);
}

void Watching::PlayTheBoard() {
    State& s = state();
    const WatchedRun* w = s.current ? &*s.current : nullptr;
    if (!w) return;
    RunOptions& o = RunOptions::Get();
    const bool today = w->run.board != replay::kAnyBoard && w->run.board == replay::TodaysBoard();
    o.todayChosen = today;
    o.boardSeed = today ? std::nullopt : std::optional<uint64_t>(w->run.seed);
    Leave(kGameScene);
}

int Watching::Speed() {
    return Current() ? state().speed : 1;
}

void Watching::SetSpeed(int speed) {
    state().speed = speed == 2 || speed == 4 ? speed : 1;
}

void Watching::SceneChanging(const std::string& next) {
    State& s = state();
    if (s.starting && next == kGameScene) {
        // The cipher's install number comes along: it only enciphers, and it must read the same.
        engine::PlayerPrefs::BeginScratch({Crypto::RandKey()});
        s.current = std::move(s.starting);
        s.starting.reset();
        s.leaving = false;
        return;
    }
    if (s.current) {
        engine::PlayerPrefs::EndScratch();
        // Whatever the watched scene's managers set up on the scratch, the player's key reads again.
        Crypto::Init();
        s.current.reset();
        s.starting.reset();
        s.leaving = false;
        s.speed = 1;
    }
}

void Watching::Quit() {
    if (engine::PlayerPrefs::InScratch()) engine::PlayerPrefs::EndScratch();
    state() = State{};
}

}  // namespace hopper
