// The engine's hot paths: one frame of many objects, many routines resumed, rays against a board,
// a crowd of siblings destroyed in one frame, one routine of many stopped.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/physics.h"
#include "engine/world.h"

using namespace engine;

namespace {

// Each benchmark here builds its own World, makes it current and fills it, then times a frame, a
// batch of rays or a stop call. Spin and Waiter are the loads: Spin does one addition per Update,
// and Waiter's routine counts a step and then yields until the next frame. Set-up mostly runs
// before the timed loop; where a frame uses up its objects, they are rebuilt with the timer
// paused.
class Spin : public Behaviour<Spin> {
public:
    float angle = 0;
    void Update() override { angle += Time::deltaTime(); }
};

class Waiter : public Behaviour<Waiter> {
public:
    int steps = 0;
    // Never finishes by itself, so the number of running routines stays constant while frames are
    // timed and drops only through StopCoroutine.
    Routine Loop() {
        for (;;) {
            ++steps;
            co_await NextFrame();
        }
    }
};

void BM_Frame5000Objects(benchmark::State& state) {
    World w;
    World::SetCurrent(&w);
    for (int i = 0; i < 5000; ++i) w.CreateGameObject("o").AddComponent<Spin>();
    // One untimed frame first, so that work done once for new objects does not count towards the
    // steady cost.
    w.Frame(1.0 / 60);
    for (auto _ : state) w.Frame(1.0 / 60);
    state.counters["objects"] = static_cast<double>(w.liveObjectCount());
}
BENCHMARK(BM_Frame5000Objects)->Unit(benchmark::kMillisecond);

void BM_Resume1000Routines(benchmark::State& state) {
    World w;
    World::SetCurrent(&w);
    auto& holder = w.CreateGameObject("h").AddComponent<Waiter>();
    for (int i = 0; i < 1000; ++i) holder.StartCoroutine(holder.Loop());
    for (auto _ : state) w.Frame(1.0 / 60);
    state.counters["routines"] = static_cast<double>(w.activeRoutineCount());
}
BENCHMARK(BM_Resume1000Routines)->Unit(benchmark::kMicrosecond);

void BM_RaycastBoard200Cells(benchmark::State& state) {
    World w;
    World::SetCurrent(&w);
    // 200 land cells along the diagonal strip, a few obstacles and pickups' triggers on them.
    for (int k = 0; k < 200; ++k) {
        // Seven cells to a row, with the halves rounded down so that rows step along z and x in
        // turn. For k = 10, row is 1 and i is 3, which puts the cell at (3, 0, -2).
        int row = k / 7, i = k % 7;
        auto& c = w.CreateGameObject("cell");
        c.transform().SetPosition({row / 2 + i, 0, (row + 1) / 2 - i});
        auto& b = c.AddComponent<BoxCollider>();
        b.center = {0, -0.5f, 0};
        if (k % 9 == 0) {
            auto& o = w.CreateGameObject("obstacle", &c.transform());
            o.AddComponent<BoxCollider>().center = {0, 0.4f, 0};
        }
        if (k % 5 == 0) {
            auto& p = w.CreateGameObject("coin", &c.transform());
            auto& t = p.AddComponent<BoxCollider>();
            t.isTrigger = true;
            t.center = {0, 0.5f, 0};
        }
    }
    RaycastHit hit;
    int n = 0;
    for (auto _ : state) {
        for (int r = 0; r < 10000; ++r) {
            // Since 30 is a multiple of 3, x also fixes the direction: x = 0, 3, 6 and so on are
            // cast down, x = 1, 4, 7 along x, the rest along z.
            float x = static_cast<float>(r % 30), z = static_cast<float>(-(r % 7));
            switch (r % 3) {
                case 0:
                    n += Physics::Raycast({x, 0.5f, z}, {0, -1, 0}, hit, 1.5f);
                    break;
                case 1:
                    n += Physics::Raycast({x, 0.5f, z}, {1, 0, 0}, hit, 1.2f);
                    break;
                default:
                    n += Physics::Raycast({x, 0.5f, z}, {0, 0, 1}, hit, 1.2f);
                    break;
            }
        }
    }
    benchmark::DoNotOptimize(n);
    // Rate and invert together give seconds per ray: 10,000 rays in 2 ms come out as 2e-7, printed
    // as 200n.
    state.counters["ns_per_ray"] =
        benchmark::Counter(10000.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RaycastBoard200Cells)->Unit(benchmark::kMillisecond);

// 20,000 children of one parent (a long grow's row group) destroyed together at the end of one frame.
void BM_DestroySiblingsInOneFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        World w;
        World::SetCurrent(&w);
        GameObject& parent = w.CreateGameObject("landGroup");
        for (int i = 0; i < n; ++i) w.CreateGameObject("row", &parent.transform());
        // This only asks for the removal; the Frame below carries it out, so the loop can stay
        // outside the timing.
        for (Transform* t : parent.transform().children()) w.Destroy(t->gameObject());
        state.ResumeTiming();
        w.Frame(1.0 / 60);
        state.PauseTiming();
        benchmark::DoNotOptimize(parent.transform().childCount());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DestroySiblingsInOneFrame)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Stopping one routine among 20,000 (each sinking row runs one).
void BM_StopOneRoutineOf20000(benchmark::State& state) {
    World w;
    World::SetCurrent(&w);
    Waiter& owner = w.CreateGameObject("owner").AddComponent<Waiter>();
    std::vector<RoutineId> ids;
    for (int i = 0; i < 20000; ++i) ids.push_back(owner.StartCoroutine(owner.Loop()));
    size_t next = 0;
    for (auto _ : state) {
        owner.StopCoroutine(ids[next % ids.size()]);
        ++next;
    }
}
// The iteration count equals the number of routines, so each id is stopped exactly once; with
// more, the index would wrap round to routines already stopped.
BENCHMARK(BM_StopOneRoutineOf20000)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
