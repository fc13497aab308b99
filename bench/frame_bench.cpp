// Frames as a player sees them, in a window (under xvfb-run that is Mesa's software rasteriser, the
// stand-in for a weak phone GPU): each frame is the game's logic, the picture, the swap and the wait
// for the GL to finish. Two fixed runs: a seeded game (seed 7) steered by the bot, a new run after
// each game over, and the main menu left alone.
//
// Reported over the frames after the first second (the board's first upload is reported apart):
//   frame_ms_p50/p95/p99    wall time of a frame
//   cpu_ms_p50/p95/p99      CPU time of the whole process in that frame, every thread the GL uses
//                           included (what a phone's battery pays for)
//   upload_kb_p50/p95/max   buffer and texture data sent to the GL in a frame
//   draw_calls_max          the most draw calls one frame made
//   logic/collect/submit/gpu_wait_ms   means of the frame's parts
//   shadow_redraw_share     frames that drew the kept shadow of what rests again
//   sea_covered             sea tiles a frame left undrawn under the board
//
//   xvfb-run -a -s "-screen 0 1280x2048x24" ./build/release/hopper_bench --benchmark_filter=BM_WindowFrames
//   HOPPER_BENCH_FRAMES=N   frames per run (default 900 game, 300 menu)
//   HOPPER_BENCH_SIZE=WxH   window size (default 540x960)
// Skips without a display.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "app/bot.h"
#include "content/game.h"
#include "engine/input.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "platform/glfw_window.h"
#include "platform/scene_renderer.h"
#include "player/player_controller.h"
#include "replay/simulation/game_setup.h"
#include "world/board_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

glm::ivec2 WindowSize() {
    glm::ivec2 size(540, 960);
    if (const char* v = std::getenv("HOPPER_BENCH_SIZE")) std::sscanf(v, "%dx%d", &size.x, &size.y);
    return glm::max(size, glm::ivec2(64));
}

// A fingertip on a widget, for one frame.
engine::InputFrame TapAt(glm::vec2 at, glm::ivec2 fb) {
    engine::InputFrame f;
    f.screenWidth = fb.x;
    f.screenHeight = fb.y;
    f.touches.push_back({0, at, engine::TouchPhase::Began});
    f.pointerDown = f.pointerHeld = true;
    f.pointerPosition = at;
    return f;
}

void BM_WindowFrames(benchmark::State& state) {
    const bool game = state.range(0) == 0;
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run -a)");
        return;
    }
    const std::string dir = std::filesystem::temp_directory_path().string() + "/hopper_window_frames";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    static bool ready = hopper::replay::SetUpGame(dir, std::cerr);
    if (!ready) {
        state.SkipWithError("the game could not start");
        return;
    }

    platform::WindowOptions wo;
    const glm::ivec2 size = WindowSize();
    wo.width = size.x;
    wo.height = size.y;
    wo.resizable = false;
    wo.vsync = false;
    auto window = platform::GlfwWindow::Create(wo);
    auto renderer = window ? platform::SceneRenderer::Create() : nullptr;
    if (!renderer) {
        state.SkipWithError("no GL ES 3.0 context");
        return;
    }
    const glm::ivec2 fb = window->FramebufferSize();
    const int frames = EnvInt("HOPPER_BENCH_FRAMES", game ? 900 : 300);
    constexpr int kWarmUp = 60;  // the first second: the board is made and uploaded

    std::vector<double> wall, cpu, upload;
    double logic = 0, collect = 0, submit = 0, wait = 0, firstUploadKb = 0;
    int drawsMax = 0, runs = 1, shadowRedraws = 0;
    double seaCovered = 0;
    for (auto _ : state) {
        engine::World world;
        hopper::replay::UseFreshProfileInMemory();  // a new player each time, on nothing the disk holds
        hopper::replay::SetUpWorld(world);
        engine::Random::InitState(7);
        engine::Input::SetFrame(hopper::Bot::TapFrame(0.0f, fb.x, fb.y));
        world.LoadSceneImmediate(game ? hopper::kSceneGame : "InMenuV2");
        hopper::Bot bot(7, {.slipPercent = 3, .seesBlocks = true, .standsWhenBoxedIn = false});
        int pause = 10, over = -1;
        std::optional<glm::vec2> lifting;  // a finger that pressed a widget lifts the frame after
        int64_t uploaded = renderer->gl().bytesUploadedTotal();
        for (int frame = 0; frame < frames; ++frame) {
            engine::InputFrame input = hopper::Bot::TapFrame(0.0f, fb.x, fb.y);
            if (lifting) {
                input.pointerUp = true;
                input.pointerPosition = *lifting;
                lifting.reset();
            } else if (game) {
                auto* gm = hopper::GameManager::Instance.get();
                auto* board = hopper::BoardManager::instance.get();
                auto* player = world.FindObjectOfType<hopper::PlayerController>();
                if (over < 0 && gm && gm->GameState() == hopper::GameState::GameOver) over = frame;
                if (over >= 0 && frame - over >= 90) {
                    world.LoadScene(hopper::kSceneGame);  // the next run
                    over = -1, pause = 10;
                    ++runs;
                } else if (auto at = engine::EventSystem::LocateWidget("btnCloseInfoTutorial"); at && --pause <= 0) {
                    input = TapAt(*at, fb);  // the first run's how-to-play, put away as a player does
                    lifting = *at;
                    pause = 10;
                } else if (player && board && --pause <= 0 && over < 0 && hopper::Bot::Ready(*player)) {
                    input = hopper::Bot::TapFrame(bot.Choose(*player, *board, static_cast<float>(fb.x)), fb.x, fb.y);
                    pause = 3;
                }
            }
            engine::Input::SetFrame(input);
            const auto t0 = Clock::now();
            const double c0 = ProcessCpuMs();
            world.Frame(1.0 / 60.0);
            const auto t1 = Clock::now();
            const platform::RenderStats s = renderer->Render(world, fb.x, fb.y);
            const auto t2 = Clock::now();
            window->SwapBuffers();
            renderer->gl().WaitForGpu();
            const auto t3 = Clock::now();
            const double c1 = ProcessCpuMs();
            const int64_t total = renderer->gl().bytesUploadedTotal();
            const double kb = static_cast<double>(total - uploaded) / 1024.0;
            uploaded = total;
            if (frame == 0) firstUploadKb = kb;
            (void)window->PollInput();
            if (frame < kWarmUp) continue;
            wall.push_back(Ms(t0, t3));
            cpu.push_back(c1 - c0);
            upload.push_back(kb);
            logic += Ms(t0, t1);
            collect += renderer->lastCollectMs();
            submit += Ms(t1, t2);
            wait += Ms(t2, t3);
            drawsMax = std::max(drawsMax, s.drawCalls);
            shadowRedraws += s.shadowRedraws;
            if (const platform::ResidentScene* rs = renderer->residentScene()) seaCovered += rs->counts().seaCovered;
            if (frame == frames - 1) {
                state.counters["triangles"] = s.residentTriangles + 12 * s.boxInstances;
                state.counters["ui_quads"] = s.uiQuads;
            }
        }
    }
    const double n = std::max<double>(1.0, static_cast<double>(wall.size()));
    for (double p : {50.0, 95.0, 99.0}) {
        const std::string k = "_p" + std::to_string(static_cast<int>(p));
        state.counters["frame_ms" + k] = Percentile(wall, p);
        state.counters["cpu_ms" + k] = Percentile(cpu, p);
        if (p < 99.0) state.counters["upload_kb" + k] = Percentile(upload, p);
    }
    double uploadSum = 0;
    for (double v : upload) uploadSum += v;
    state.counters["upload_kb_mean"] = uploadSum / n;
    state.counters["upload_kb_max"] = upload.empty() ? 0.0 : *std::max_element(upload.begin(), upload.end());
    state.counters["upload_kb_first"] = firstUploadKb;
    state.counters["draw_calls_max"] = drawsMax;
    state.counters["shadow_redraw_share"] = shadowRedraws / n;  // frames that drew the resting shadow again
    state.counters["sea_covered"] = seaCovered / n;              // sea tiles under the board, not drawn
    state.counters["logic_ms"] = logic / n;
    state.counters["collect_ms"] = collect / n;
    state.counters["submit_ms"] = submit / n;
    state.counters["gpu_wait_ms"] = wait / n;
    if (game) state.counters["runs"] = runs;
}
BENCHMARK(BM_WindowFrames)->ArgName("menu")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
