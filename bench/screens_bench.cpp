// What the screens cost: drawing their pictures at start-up, and a main-menu frame while a finger
// drags the row of the 21 figures (the frame's logic plus laying out the UI into its draw list).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <vector>

#include "replay/simulation/game_setup.h"
#include "content/screens_art.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace {

void BM_DrawScreensArt(benchmark::State& state) {
    int pictures = 0;
    for (auto _ : state) pictures = hopper::content::art::DrawAllAfresh();
    state.counters["pictures"] = pictures;
}
BENCHMARK(BM_DrawScreensArt)->Unit(benchmark::kMillisecond);

void BM_MenuFrameWhileDragging(benchmark::State& state) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/hopper_screens_bench";
    std::filesystem::create_directories(dir);
    engine::World world;
    if (!hopper::replay::SetUpGame(dir, std::cerr)) {
        state.SkipWithError("the game could not start");
        return;
    }
    hopper::replay::SetUpWorld(world);
    engine::InputFrame idle;
    idle.screenWidth = 1080;
    idle.screenHeight = 1920;
    engine::Input::SetFrame(idle);
    world.LoadSceneImmediate("InMenuV2");
    for (int i = 0; i < 200; ++i) world.Frame(1.0 / 60.0);  // past the splash
    std::vector<engine::ui::DrawItem> items;
    int frame = 0;
    for (auto _ : state) {
        // Press, drag back and forth for a second, let go (the row snaps), repeat.
        engine::InputFrame f = idle;
        int phase = frame++ % 80;
        float x = 540.0f + 200.0f * std::sin(phase * 0.1f);
        f.pointerPosition = {x, 1000.0f};
        if (phase == 0)
            f.pointerDown = f.pointerHeld = true;
        else if (phase < 60)
            f.pointerHeld = true;
        else if (phase == 60)
            f.pointerUp = true;
        engine::Input::SetFrame(f);
        world.Frame(1.0 / 60.0);
        items.clear();
        engine::ui::UISystem::BuildDrawList(world, items);
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["draw_items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_MenuFrameWhileDragging)->Unit(benchmark::kMicrosecond);

}  // namespace
