// The board's costs: one recycled row, the initial board, and a long run of recycling.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "replay/simulation/game_setup.h"
#include "content/templates.h"
#include "content/world_content.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/run_options.h"
#include "world/board_manager.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

void Templates() {
    static bool built = [] {
        // The game's own set-up (assets, store in a scratch folder, every template), as a run has it.
        std::string dir = std::filesystem::temp_directory_path().string() + "/hopper_world_bench";
        std::filesystem::create_directories(dir);
        if (!hopper::replay::SetUpGame(dir, std::cerr)) std::fprintf(stderr, "the game could not start\n");
        return true;
    }();
    (void)built;
}

// The game scene's board on the game's own preset, set up by its first frame.
struct Scene {
    engine::World world;
    hopper::BoardManager* board = nullptr;
    explicit Scene(uint64_t seed) {
        Templates();
        engine::World::SetCurrent(&world);
        engine::Random::InitState(seed);
        hopper::content::AddBoard(world);
        board = world.FindObjectOfType<hopper::BoardManager>();
    }
};

double ResidentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// The process's peak resident memory (VmHWM), and a reset of it so one benchmark can read its own.
double PeakResidentMegabytes() {
    double kb = 0.0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
        std::fclose(f);
    }
    return kb / 1024.0;
}
void ResetPeakResident() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// One completed hop's share of the board: a new row of 7 cells and the start of one sink, over
// the first 3000 hops of a run (the land record grows with the run; see the long run below).
void BM_DestroyAndSpawnNewLand(benchmark::State& state) {
    Scene s(7);
    s.world.Frame(kFrame);
    for (int f = 0; f < 36; ++f) s.world.Frame(kFrame);
    int sinceFrames = 0;
    for (auto _ : state) {
        s.board->DestroyAndSpawnNewLand();
        if (++sinceFrames == 20) {  // let the sunk rows go, off the clock
            state.PauseTiming();
            for (int f = 0; f < 36; ++f) s.world.Frame(kFrame);
            sinceFrames = 0;
            state.ResumeTiming();
        }
    }
    state.counters["liveObjects"] = static_cast<double>(s.world.liveObjectCount());
}
BENCHMARK(BM_DestroyAndSpawnNewLand)
    ->Iterations(3000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The set-up before the first frame: preset, start values and the initial board.
void BM_InitialBoard(benchmark::State& state) {
    uint64_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Scene>(seed++);
        state.ResumeTiming();
        s->world.Frame(kFrame);
        state.PauseTiming();
        benchmark::DoNotOptimize(s->board->rows().size());
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InitialBoard)->Unit(benchmark::kMicrosecond);

// A frame of play with the board alone: a hop every 15 frames (4 a second), rows sinking behind.
void BM_FrameWhileHopping(benchmark::State& state) {
    Scene s(5);
    s.world.Frame(kFrame);
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 15 == 0) s.board->DestroyAndSpawnNewLand();
        s.world.Frame(kFrame);
    }
    state.counters["liveObjects"] = static_cast<double>(s.world.liveObjectCount());
}
BENCHMARK(BM_FrameWhileHopping)->Iterations(6000)->Unit(benchmark::kMicrosecond);

// 100,000 hops, one a frame (twice as fast as a hop can go, so 30 rows sink at once): the scene
// stays the same size, only the land record grows.
void BM_Recycle100kRows(benchmark::State& state) {
    for (auto _ : state) {
        Scene s(3);
        s.world.Frame(kFrame);
        const double objectsBefore = static_cast<double>(s.world.liveObjectCount());
        const double mbBefore = ResidentMegabytes();
        size_t maxObjects = 0;
        double lastHopsSeconds = 0.0;
        for (int hop = 0; hop < 100000; ++hop) {
            auto t0 = std::chrono::steady_clock::now();
            s.board->DestroyAndSpawnNewLand();
            if (hop >= 99000)
                lastHopsSeconds +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            s.world.Frame(kFrame);
            maxObjects = std::max(maxObjects, s.world.liveObjectCount());
        }
        state.counters["lastHop_us"] = lastHopsSeconds / 1000.0 * 1e6;
        state.counters["objectsBefore"] = objectsBefore;
        state.counters["objectsAfter"] = static_cast<double>(s.world.liveObjectCount());
        state.counters["objectsMax"] = static_cast<double>(maxObjects);
        state.counters["dictLand"] = static_cast<double>(s.board->dictLand.size());
        state.counters["MB_before"] = mbBefore;
        state.counters["MB_after"] = ResidentMegabytes();
    }
}
BENCHMARK(BM_Recycle100kRows)->Iterations(1)->Unit(benchmark::kMillisecond);

// `--grow 100000` as the runner has it: the board's Start recycles 100,000 rows, then 40 frames let
// what is still sinking go. Peak memory is the high-water mark from just before the scene.
void BM_Grow100kRows(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Templates();
        ResetPeakResident();
        const double mbBefore = ResidentMegabytes();
        hopper::RunOptions::Get().growRows = 100000;
        auto s = std::make_unique<Scene>(1);
        state.ResumeTiming();
        for (int f = 0; f < 41; ++f) s->world.Frame(kFrame);
        state.PauseTiming();
        hopper::RunOptions::Get().growRows = 0;
        state.counters["rows"] = static_cast<double>(s->board->rows().size());
        state.counters["dictLand"] = static_cast<double>(s->board->dictLand.size());
        state.counters["MB_before"] = mbBefore;
        state.counters["MB_peak"] = PeakResidentMegabytes();
        state.counters["MB_after"] = ResidentMegabytes();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Grow100kRows)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
