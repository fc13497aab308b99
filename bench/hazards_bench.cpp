// What the hazards cost a frame: a field of spike traps cycling, vehicles driving with their horn
// ray, and a TNT blast's rays across a full board.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "content/hazard_content.h"
#include "content/templates.h"
#include "content/world_content.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/world.h"
#include "hazards/enemy.h"
#include "hazards/trap_controller.h"
#include "platform/file_assets.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

void Templates() {
    static bool built = [] {
        platform::InstallFileAssets();
        std::string error;
        if (!hopper::content::BuildAllTemplates(&error)) std::fprintf(stderr, "%s\n", error.c_str());
        return true;
    }();
    (void)built;
}

engine::GameObject& Put(engine::World& w, const char* name, int x, int z) {
    return w.Instantiate(*hopper::content::Find(name), glm::vec3(x, 0, z), glm::quat(1, 0, 0, 0));
}

// A strip of 30 rows of 7 cells: every third cell a spike trap, the rest plain land.
void Strip(engine::World& w) {
    for (int row = 0; row < 30; ++row)
        for (int i = 0; i < 7; ++i) {
            int x = row / 2 + i + (row % 2), z = row / 2 - i;
            Put(w, (row * 7 + i) % 3 == 0 ? hopper::content::kTrapSpike : hopper::content::kLandSafeA, x, z);
        }
}

void BM_FrameWithSeventySpikeTraps(benchmark::State& state) {
    Templates();
    engine::World world;
    engine::World::SetCurrent(&world);
    engine::Random::InitState(3);
    Strip(world);
    for (int f = 0; f < 60; ++f) world.Frame(kFrame);  // every spike under way
    for (auto _ : state) world.Frame(kFrame);
}
BENCHMARK(BM_FrameWithSeventySpikeTraps);

void BM_FrameWithTenVehicles(benchmark::State& state) {
    Templates();
    engine::World world;
    engine::World::SetCurrent(&world);
    Strip(world);
    world.BeginBuild();
    for (int lane = 0; lane < 10; ++lane) {
        auto& car = Put(world, hopper::content::kEnemyCar, 0, 0);
        car.GetComponent<hopper::Enemy>()->pathWalk = {glm::vec3(lane, 0, 0), glm::vec3(lane + 1, 0, 0),
                                                       glm::vec3(lane + 1, 0, 1), glm::vec3(lane + 2, 0, 1)};
    }
    world.EndBuild();
    world.Frame(kFrame);
    for (auto _ : state) world.Frame(kFrame);
}
BENCHMARK(BM_FrameWithTenVehicles);

// The blast's rays from a charge in the middle of the strip (each hits the next cell).
void BM_BlastRays(benchmark::State& state) {
    Templates();
    engine::World world;
    engine::World::SetCurrent(&world);
    Strip(world);
    world.Frame(kFrame);
    const glm::vec3 from(8.0f, -0.05f, 1.0f);
    for (auto _ : state) {
        engine::RaycastHit a, b;
        benchmark::DoNotOptimize(engine::Physics::Raycast(from, glm::vec3(1, 0, 0), a));
        benchmark::DoNotOptimize(engine::Physics::Raycast(from, glm::vec3(0, 0, 1), b));
    }
}
BENCHMARK(BM_BlastRays);

}  // namespace
