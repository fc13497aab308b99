#include "app/runner.h"

#include "app/score_client.h"
#include "app/watch_link.h"

// The desktop build opens a GLFW window; the node build of this runner is headless only (the
// browser's entry is app/web/main.cpp).
#ifndef __EMSCRIPTEN__
#define HOPPER_HAS_WINDOW 1
#else
#define HOPPER_HAS_WINDOW 0
#endif

#include <chrono>
#include <fstream>
#include <ostream>
#include <thread>

#include "app/kept_runs.h"
#include "app/replay_files.h"
#include "content/game.h"
#include "content/world_content.h"
#include "engine/application.h"
#include "engine/audio.h"
#include "platform/data_dir_lock.h"
#include "platform/file_prefs_storage.h"
#include "platform/openal_audio.h"
#include "platform/scene_renderer.h"
#if HOPPER_HAS_WINDOW
#include "platform/glfw_window.h"
#endif
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/json_text.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "flow/run_options.h"
#include "flow/watching.h"
#include "profile/character.h"
#include "replay/replay.h"
#include "replay/simulation/frame_loop.h"
#include "replay/simulation/game_setup.h"
#include "replay/simulation/simulation.h"
#include "services/services_config.h"
#include "services/sharing.h"

namespace hopper::app {

namespace {

constexpr int kHeadlessWidth = 1080;
constexpr int kHeadlessHeight = 1920;
// A screenshot's renderer sees this many frames before the one it saves.
constexpr int kScreenshotFramesSeen = 30;

// Turns the script into this frame's input. A tap is a touch that begins this frame; the pointer
// it carries goes up on the next frame, as a finger lifting would.
class ScriptedInput {
public:
    ScriptedInput(std::vector<TapStep> steps, int w, int h) : steps_(std::move(steps)), w_(w), h_(h) {}

    bool Next(engine::InputFrame& f, std::string& error) {
        f = engine::InputFrame{};
        f.screenWidth = w_;
        f.screenHeight = h_;
        if (pointerWasDown_) {
            f.pointerUp = true;
            f.pointerPosition = lastPointer_;
            pointerWasDown_ = false;
        }
        while (index_ < steps_.size() && used_ >= steps_[index_].frames) {
            ++index_;
            used_ = 0;
        }
        if (index_ >= steps_.size()) return true;
        const TapStep& s = steps_[index_];
        bool first = used_ == 0;
        // A widget tap right after another press waits a frame: the finger lifts from the first
        // widget (its click) before it presses the next.
        if (first && s.kind == TapStep::Kind::Widget && f.pointerUp) return true;
        ++used_;
        if (!first) return true;
        auto tap = [&](glm::vec2 p) {
            f.touches.push_back({0, p, engine::TouchPhase::Began});
            f.pointerDown = f.pointerHeld = true;
            f.pointerUp = false;
            f.pointerPosition = p;
            pointerWasDown_ = true;
            lastPointer_ = p;
        };
        switch (s.kind) {
            case TapStep::Kind::Idle:
                break;
            case TapStep::Kind::Left:
                tap({w_ / 4.0f, h_ / 2.0f});
                break;
            case TapStep::Kind::Right:
                tap({3.0f * w_ / 4.0f, h_ / 2.0f});
                break;
            case TapStep::Kind::Space:
                f.spaceDown = true;
                break;
            case TapStep::Kind::Escape:
                f.escapeDown = true;
                break;
            case TapStep::Kind::Widget: {
                auto at = engine::EventSystem::LocateWidget(s.widget);
                if (!at) {
                    error = "no visible widget named '" + engine::OneLine(s.widget) + "' for tap token '" +
                            engine::OneLine(s.token) + "'";
                    return false;
                }
                tap(*at);
                break;
            }
        }
        return true;
    }

private:
    std::vector<TapStep> steps_;
    int w_, h_;
    size_t index_ = 0;
    int used_ = 0;
    bool pointerWasDown_ = false;
    glm::vec2 lastPointer_{0.0f};
};

#if HOPPER_HAS_WINDOW
// Mouse presses and the Left / Right arrow keys become touches, as a finger on a phone would make
// them; the game itself never reads a mouse.
engine::InputFrame DesktopInput(const platform::RawInput& raw) {
    engine::InputFrame f;
    f.screenWidth = raw.framebufferWidth;
    f.screenHeight = raw.framebufferHeight;
    f.pointerDown = raw.mouseDown;
    f.pointerHeld = raw.mouseHeld || raw.mouseDown;
    f.pointerUp = raw.mouseUp;
    f.pointerPosition = raw.cursor;
    if (raw.mouseDown)
        f.touches.push_back({0, raw.cursor, engine::TouchPhase::Began});
    else if (raw.mouseHeld)
        f.touches.push_back({0, raw.cursor, engine::TouchPhase::Stationary});
    float w = static_cast<float>(raw.framebufferWidth), h = static_cast<float>(raw.framebufferHeight);
    if (raw.leftDown) f.touches.push_back({1, {w / 4.0f, h / 2.0f}, engine::TouchPhase::Began});
    if (raw.rightDown) f.touches.push_back({2, {3.0f * w / 4.0f, h / 2.0f}, engine::TouchPhase::Began});
    f.spaceDown = raw.spaceDown;
    f.escapeDown = raw.escapeDown;
    return f;
}

// `until`, when set, ends the loop (a played-back run that is over).
void PlayInWindow(replay::FrameLoop& loop, platform::GlfwWindow& window,
                  const std::function<bool()>& until = {}) {
    auto last = std::chrono::steady_clock::now();
    while (!window.ShouldClose() && !engine::Application::QuitRequested() && !(until && until())) {
        platform::RawInput raw = window.PollInput();
        if (raw.closeRequested) break;
        auto now = std::chrono::steady_clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        if (!loop.Step(DesktopInput(raw), dt, /*hidden=*/false)) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(50));  // the app layer may wait; the game never does
            continue;
        }
        window.SwapBuffers();
    }
}
#endif  // HOPPER_HAS_WINDOW

int VerifyFile(const std::string& path, std::ostream& out, std::ostream& err) {
    auto recorded = replay::ReadReplayFile(path);
    if (!recorded.ok()) {
        err << "hopper: --verify " << recorded.error() << "\n";
        return 2;
    }
    replay::Verdict v = replay::VerifyReplay(*recorded);
    out << "score " << v.score << ", cause " << (v.cause.empty() ? "none" : v.cause) << ", frames "
        << v.frames << "\n";
    if (v.matches) return 0;
    err << "hopper: --verify " << path << ": " << v.reason << "\n";
    return 1;
}

}  // namespace

int Run(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.verify) return VerifyFile(*o.verify, out, err);
    // A run played back: from a file (--replay, on a profile in memory) or from the score server
    // (--watch, in the player's game, on a scratch store).
    std::optional<replay::Replay> recorded;
    if (o.replay) {
        auto r = replay::ReadReplayFile(*o.replay);
        if (!r.ok()) {
            err << "hopper: --replay " << r.error() << "\n";
            return 2;
        }
        recorded = std::move(r).value();
    }
    std::vector<TapStep> steps;
    std::string error;
    if (!ParseTapScript(o.taps, steps, error)) {
        err << error << "\n";
        return 2;
    }

    const std::string dataDir = o.dataDir ? *o.dataDir : platform::DefaultDataDir();
    if (!o.replay) {
        if (dataDir.empty()) {
            err << platform::kNoDataDirMessage << "\n";
            return 1;
        }
        // A second copy on the same progress would overwrite the first one's: it stops here instead.
        if (engine::Status locked = platform::LockDataDir(dataDir); !locked.ok()) {
            err << locked.error() << "\n";
            return 1;
        }
    }
    // The game's world first: everything the set-up installs is its own.
    engine::World world;
    // A played-back run never reads or changes the player's profile: it is watched, not played.
    if (o.replay ? !replay::SetUpGameInMemory(err, o.assetsDir) : !replay::SetUpGame(dataDir, err, o.assetsDir))
        return 2;
    // Today's board for every run of the session (the leaderboard screen shows that board too).
    RunOptions::Get().daily = o.daily && !recorded;
    std::optional<WatchTarget> target;
    if (o.watch) target = ParseWatchTarget(*o.watch).value();
    // The server named on the command line, else the one a watched link names, else config.json's.
    const std::string serverUrl = o.server                          ? *o.server
                                  : target && !target->server.empty() ? target->server
                                                                      : Services().gameServices.serverUrl;
    // Ended on every way out of the run, so the sender thread never outlives it. A played-back file
    // sends nothing.
    struct Online {
        bool on;
        ~Online() {
            if (on) EndScoreServerClient();
        }
    } online{!o.replay && InstallScoreServerClient(serverUrl, dataDir)};
    std::optional<WatchedRun> watched;
    if (target) {
        auto fetched = FetchWatchedRun(*target, serverUrl, dataDir);
        if (!fetched.ok()) {
            err << "hopper: --watch " << engine::OneLine(*o.watch) << ": " << fetched.error() << "\n";
            return 1;
        }
        watched = std::move(fetched).value();
        recorded = watched->run;
    }

    uint64_t seed =
        o.seed ? *o.seed : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (recorded) seed = recorded->seed;
    engine::Random::InitState(seed);
    RunOptions::Get().growRows = o.grow.value_or(0);
    RunOptions::Get().character = o.character ? UpperName(*o.character) : "";
    const std::string scene = recorded ? std::string(kSceneGame) : o.scene;
    const std::string what = o.replay ? "--replay " + *o.replay : o.watch ? "--watch " + *o.watch : "";
    if (recorded) {
        if (recorded->boardWidth != content::BoardScene().boardRow) {
            err << "hopper: " << engine::OneLine(what) << ": recorded on a board " << recorded->boardWidth
                << " cells wide; this game's board is " << content::BoardScene().boardRow << "\n";
            return 1;
        }
        if (watched)
            Watching::Queue(*watched);
        else
            RunOptions::Get().playback = *recorded;
    }
    // The runs this device keeps, to watch and to race: a played-back one keeps nothing.
    std::shared_ptr<FileReplayShelf> shelf;
    if (!o.replay) {
        shelf = std::make_shared<FileReplayShelf>(ReplayDir(dataDir));
        OfferKeptRuns(shelf);
    }
    // Every run of this session that ends by a death is kept as the last one (and as the best one
    // when it beats it); a watched run keeps nothing and ends the session's loop.
    bool runEnded = false;
    GameManager::OnRunEnded.Add([&runEnded, dataDir, shelf](const replay::Replay& run, bool playedBack) {
        runEnded = true;
        if (!shelf || playedBack || run.cause.empty()) return;
        SaveRunReplays(dataDir, run);
        RecordFinishedRun(*shelf, run);
    });

    replay::SetUpWorld(world);
    if (!world.HasScene(scene)) {
        err << "unknown scene: '" << engine::OneLine(scene) << "'\n";
        return 2;
    }

    const bool sound = o.eventExtras.count("sound") > 0;
    if (o.events) {
        engine::EventLog::SetSink([&out, &world, sound](const std::string& type, nlohmann::json fields) {
            if (type == "sound" && !sound) return;
            out << engine::EventLog::Line(type, world.time().frameCount, fields).dump() << "\n";
        });
        world.sceneLoaded.Add([](const std::string& name) {
            engine::EventLog::Emit("scene", {{"name", name}});
        });
    }

    // A window for the player and for screenshots; none for headless runs.
#if HOPPER_HAS_WINDOW
    std::unique_ptr<platform::GlfwWindow> window;
    std::unique_ptr<platform::SceneRenderer> renderer;
    int width = kHeadlessWidth, height = kHeadlessHeight;
    if (!o.headless) {
        platform::WindowOptions wo;
        wo.width = o.width;
        wo.height = o.height;
        wo.visible = !o.screenshot;
        wo.resizable = !o.screenshot;
        window = platform::GlfwWindow::Create(wo);
        if (window) renderer = platform::SceneRenderer::Create();
        if (!window || !renderer) {
            err << "no window could be opened (no display or no OpenGL ES 3.0 driver); try --headless\n";
            return 1;
        }
        glm::ivec2 fb = window->FramebufferSize();
        width = fb.x, height = fb.y;
        if (!o.screenshot) engine::Audio::SetDevice(platform::CreateAudioDeviceOrSilent());
    }
#else
    std::unique_ptr<platform::SceneRenderer> renderer;
    int width = kHeadlessWidth, height = kHeadlessHeight;
    if (!o.headless) {
        err << "this build has no window: run it with --headless\n";
        return 2;
    }
#endif

    // A run the server took is shared as its address there, which `hopper --watch` plays (the desktop
    // has no page of its own to link to): on the clipboard when there is a window.
    struct SharingInstalled {
        ~SharingInstalled() { Sharing::Install(nullptr); }
    } sharingInstalled;
    if (!serverUrl.empty() && online.on) {
#if HOPPER_HAS_WINDOW
        platform::GlfwWindow* clipboard = window.get();
#else
        void* clipboard = nullptr;
#endif
        Sharing::Install([serverUrl, clipboard](long long id, auto done) {
            const std::string link = serverUrl + "/v1/runs/" + std::to_string(id);
#if HOPPER_HAS_WINDOW
            if (clipboard) clipboard->SetClipboard(link);
#endif
            done(clipboard ? Sharing::Outcome::Copied : Sharing::Outcome::Failed, link);
        });
    }

    // A desktop process ends when the exit panel says goodbye (scripted runs stop there too).
    engine::Application::SetCanQuit(true);
    replay::FrameLoop::Paint paint;
    if (renderer) paint = [&renderer](engine::World& w, int fw, int fh) { renderer->Render(w, fw, fh); };
    replay::FrameLoop loop(world, paint);
    engine::InputFrame first;
    first.screenWidth = width;
    first.screenHeight = height;
    engine::Input::SetFrame(first);
    world.LoadSceneImmediate(scene);
    // A played-back run is over once it reaches the end its record says (or it cannot be played).
    auto playedBack = [&world, &recorded, &runEnded]() {
        if (!recorded) return false;
        GameManager* gm = GameManager::Instance.get();
        return runEnded || !gm || !gm->replayPlayable() ||
               world.time().frameCount > static_cast<int64_t>(recorded->frames) + 600;
    };
    if (recorded && GameManager::Instance && !GameManager::Instance->replayPlayable()) {
        err << "hopper: " << engine::OneLine(what) << ": this game has no character named "
            << recorded->character << "\n";
        Watching::Quit();
        return 1;
    }

    int code = 0;
    const bool scripted = o.headless || o.screenshot;
    if (scripted) {
        // Fixed 1/60 s frames driven by the script: the same events whether or not a window shows them.
        ScriptedInput input(steps, width, height);
        // The script's own length only when no --frames says otherwise (it is capped on parsing); a
        // played-back run ends with its record.
        int frames = o.frames ? *o.frames : ScriptFrames(steps) + 60;
        // A played-back run ends with its record, unless a script says what to tap meanwhile.
        const bool toTheEnd = recorded && !o.frames && steps.empty();
        if (toTheEnd) frames = recorded->frames + 600;
        for (int i = 0; i < frames && !(toTheEnd && playedBack()); ++i) {
            engine::InputFrame f;
            if (!input.Next(f, error)) {
                err << error << "\n";
                code = 2;
                break;
            }
            loop.StepFixed(std::move(f));
            if (engine::Application::QuitRequested()) break;
            // The renderer sees the last half second too, so what moves is drawn as it is in play
            // (its shadow, what stays on the GPU), not as a first frame would draw it.
            if (o.screenshot && i + kScreenshotFramesSeen >= frames) loop.PaintNow(width, height);
        }
        if (o.screenshot && code == 0) {
            loop.PaintNow(width, height);
            if (!platform::SaveScreenshotPng(*o.screenshot, width, height)) code = 1;
        }
    } else {
#if HOPPER_HAS_WINDOW
        if (recorded && !watched) {
            // Watched at real speed; the window closes a moment after the run is over.
            std::optional<std::chrono::steady_clock::time_point> over;
            PlayInWindow(loop, *window, [&]() {
                if (!over && playedBack()) over = std::chrono::steady_clock::now();
                return over && std::chrono::steady_clock::now() - *over > std::chrono::seconds(3);
            });
        } else {
            PlayInWindow(loop, *window);
        }
#endif
    }
    world.ApplicationQuit();
    // Quitting while a run is watched: the player's store is the one saved.
    Watching::Quit();
    if (!engine::PlayerPrefs::Sync().ok()) err << "the progress of this session could not be saved\n";

    if (o.dumpBoard && code == 0) {
        auto& dump = RunOptions::Get().dumpBoard;
        std::string text, derr;
        if (!dump) {
            err << "--dump-board: the scene '" << world.activeSceneName() << "' has no board\n";
            code = 2;
        } else if (!dump(text, derr)) {
            err << "--dump-board: " << derr << "\n";
            code = 1;
        } else {
            std::ofstream f(*o.dumpBoard, std::ios::binary | std::ios::trunc);
            f << text;
            f.flush();
            if (!f) {
                err << "--dump-board: " << engine::OneLine(*o.dumpBoard) << ": cannot be written\n";
                code = 1;
            }
        }
    }
    // The world's teardown is not part of the run's log.
    engine::EventLog::SetSink(nullptr);
    return code;
}

}  // namespace hopper::app
