// One frame of a real run at 540 x 960, split into game logic (World::Frame), render submission
// (collecting the scene and issuing GL work) and the wait for the GL (Mesa's software rasteriser
// under xvfb-run). The character hops every 20 frames so rows recycle, enemies walk and birds fly.
// Skips without a display.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "replay/simulation/game_setup.h"
#include "engine/input.h"
#include "engine/world.h"
#include "platform/glfw_window.h"
#include "platform/scene_renderer.h"

namespace {

void BM_RunFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run -a)");
        return;
    }
    std::string dir = std::filesystem::temp_directory_path().string() + "/hopper_frame_bench";
    std::filesystem::create_directories(dir);
    engine::World world;
    if (!hopper::replay::SetUpGame(dir, std::cerr)) {
        state.SkipWithError("the game could not start");
        return;
    }
    platform::WindowOptions wo;
    wo.visible = false;
    wo.vsync = false;
    auto window = platform::GlfwWindow::Create(wo);
    auto renderer = window ? platform::SceneRenderer::Create() : nullptr;
    if (!renderer) {
        state.SkipWithError("no GL ES 3.0 context");
        return;
    }
    glm::ivec2 fb = window->FramebufferSize();
    hopper::replay::SetUpWorld(world);
    engine::InputFrame idle;
    idle.screenWidth = fb.x;
    idle.screenHeight = fb.y;
    engine::Input::SetFrame(idle);
    world.LoadSceneImmediate("InGame");

    using Clock = std::chrono::steady_clock;
    double logic = 0, collect = 0, submit = 0, wait = 0;
    int frame = 0, draws = 0, boxes = 0;
    for (auto _ : state) {
        engine::InputFrame f = idle;
        if (++frame % 20 == 0) {  // a tap toward the safe middle, alternating sides
            float x = (frame / 20) % 2 ? fb.x * 0.75f : fb.x * 0.25f;
            f.touches.push_back({0, {x, fb.y * 0.5f}, engine::TouchPhase::Began});
        }
        engine::Input::SetFrame(f);
        auto t0 = Clock::now();
        world.Frame(1.0 / 60.0);
        auto t1 = Clock::now();
        platform::RenderStats s = renderer->Render(world, fb.x, fb.y);
        auto t2 = Clock::now();
        renderer->gl().WaitForGpu();
        auto t3 = Clock::now();
        logic += std::chrono::duration<double, std::milli>(t1 - t0).count();
        collect += renderer->lastCollectMs();
        submit += std::chrono::duration<double, std::milli>(t2 - t1).count();
        wait += std::chrono::duration<double, std::milli>(t3 - t2).count();
        draws = s.drawCalls;
        boxes = s.boxInstances;
    }
    double n = static_cast<double>(state.iterations());
    state.counters["logic_ms"] = logic / n;
    state.counters["collect_ms"] = collect / n;
    state.counters["submit_ms"] = submit / n;
    state.counters["gpu_wait_ms"] = wait / n;
    state.counters["draw_calls"] = draws;
    state.counters["boxes"] = boxes;
}
BENCHMARK(BM_RunFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
