// A retry from the game-over card as the player meets it, at 540 x 960 under Mesa's software GL
// (xvfb-run): from the finger landing on AGAIN to the new run's first picture on the screen, every
// frame drawn as the game loop draws it. Split into the time to the new scene (the frames drawn
// meanwhile included) and the new scene's first picture. Skips without a display.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "engine/ads.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "platform/glfw_window.h"
#include "platform/scene_renderer.h"
#include "replay/simulation/game_setup.h"

namespace {

void BM_Retry(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run -a)");
        return;
    }
    std::string dir = std::filesystem::temp_directory_path().string() + "/hopper_retry_bench";
    std::filesystem::create_directories(dir);
    engine::World world;  // made first: the game is set up in it
    if (!hopper::replay::SetUpGame(dir, std::cerr)) {
        state.SkipWithError("the game could not start");
        return;
    }
    // No video between runs: every third game over would show one over the card.
    engine::Ads::SetService(nullptr);
    platform::WindowOptions wo;
    wo.visible = false;
    wo.vsync = false;
    auto window = platform::GlfwWindow::Create(wo);
    auto renderer = window ? platform::SceneRenderer::Create() : nullptr;
    if (!renderer) {
        state.SkipWithError("no GL ES 3.0 context");
        return;
    }
    const glm::ivec2 fb = window->FramebufferSize();
    hopper::replay::SetUpWorld(world);
    engine::InputFrame idle;
    idle.screenWidth = fb.x;
    idle.screenHeight = fb.y;
    auto frame = [&](engine::InputFrame f) {
        engine::Input::SetFrame(f);
        world.Frame(1.0 / 60.0);
    };
    int loads = 0;
    world.sceneLoaded.Add([&](const std::string&) { ++loads; });
    engine::Input::SetFrame(idle);
    world.LoadSceneImmediate("InGame");

    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    double tapFrame = 0, firstFrame = 0, firstPicture = 0, total = 0;  // firstFrame: frames drawn
    for (auto _ : state) {
        state.PauseTiming();
        // A run that ends at once, its card up and drawn, as a player would see it.
        for (int i = 0; i < 3; ++i) frame(idle), renderer->Render(world, fb.x, fb.y);
        if (auto* gm = hopper::GameManager::Instance.get()) gm->GameOver("fall");
        for (int i = 0; i < 120; ++i) frame(idle);
        renderer->Render(world, fb.x, fb.y);
        renderer->gl().WaitForGpu();
        const auto at = engine::ui::UISystem::Locate(world, "btnRetry");
        if (!at) {
            state.SkipWithError("no AGAIN button on the game-over card");
            return;
        }
        engine::InputFrame press = idle;
        press.pointerDown = press.pointerHeld = true;
        press.pointerPosition = *at;
        press.touches.push_back({0, *at, engine::TouchPhase::Began});
        engine::InputFrame lift = idle;
        lift.pointerUp = true;
        lift.pointerPosition = *at;
        const int loadsBefore = loads;
        state.ResumeTiming();

        // Frames as the game loop runs them, each drawn, from the finger landing on AGAIN until a
        // frame of the new run is on the screen.
        const auto t0 = Clock::now();
        int frames = 0;
        auto loaded = Clock::now();
        bool seen = false;
        while (frames < 10) {
            frame(frames == 0 ? press : frames == 1 ? lift : idle);
            ++frames;
            const bool fresh = loads != loadsBefore;
            if (fresh && !seen) loaded = Clock::now(), seen = true;
            renderer->Render(world, fb.x, fb.y);
            renderer->gl().WaitForGpu();
            if (fresh) break;
        }
        const auto t1 = Clock::now();
        tapFrame += ms(t0, loaded);
        firstPicture += ms(loaded, t1);
        total += ms(t0, t1);
        firstFrame += frames;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["to_new_scene_ms"] = tapFrame / n;
    state.counters["first_picture_ms"] = firstPicture / n;
    state.counters["retry_ms"] = total / n;
    state.counters["frames_drawn"] = firstFrame / n;
}
BENCHMARK(BM_Retry)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
