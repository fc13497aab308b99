// What the motion costs the game's frame: the sea around the strip, and a screenful of bursts.
#include <benchmark/benchmark.h>

#include "content/motion/motion_content.h"
#include "engine/asset_reader.h"
#include "engine/mesh.h"
#include "engine/random.h"
#include "engine/render.h"
#include "platform/file_assets.h"

namespace {

bool LoadLooks(benchmark::State& state) {
    platform::InstallFileAssets();
    std::string error;
    if (engine::ModelLibrary::Names().empty() &&
        !engine::ModelLibrary::LoadFile(std::string(HOPPER_ASSET_DIR) + "/data/models.json", &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    if (!hopper::LoadMotionFile(std::string(HOPPER_ASSET_DIR) + "/data/motion.json", &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

// Laying the sea out once, when the run's scene is built.
void BM_SeaBuild(benchmark::State& state) {
    if (!LoadLooks(state)) return;
    size_t boxes = 0;
    for (auto _ : state) {
        engine::World w;
        engine::World::SetCurrent(&w);
        hopper::content::AddSea(w);
        w.Frame(1.0 / 60);
        state.PauseTiming();
        boxes = 0;
        w.ForEachObject([&](engine::GameObject& o) {
            if (auto* mf = o.GetComponent<engine::MeshFilter>())
                if (mf->mesh) boxes += mf->mesh->boxes.size();
        });
        state.ResumeTiming();
    }
    state.counters["boxes"] = static_cast<double>(boxes);
}
BENCHMARK(BM_SeaBuild)->Unit(benchmark::kMillisecond);

// A frame with the sea in place and the camera gliding along (the sea follows in whole cells).
void BM_SeaFrame(benchmark::State& state) {
    if (!LoadLooks(state)) return;
    engine::World w;
    engine::World::SetCurrent(&w);
    engine::GameObject& cam = w.CreateGameObject("camera");
    cam.AddComponent<engine::Camera>();
    cam.transform().SetRotation(engine::rot::Euler(38.0f, 45.0f, 0.0f));
    hopper::content::AddSea(w);
    w.Frame(1.0 / 60);
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.05f;  // the camera glides along a hop's worth every 20 frames
        cam.transform().SetPosition(glm::vec3(x, 0, 0) - cam.transform().forward() * 20.0f);
        w.Frame(1.0 / 60);
    }
}
BENCHMARK(BM_SeaFrame)->Unit(benchmark::kMicrosecond);

// A frame while N TNT blasts burn (each a flash, fire and smoke), over their first half second.
void BM_BlastsFrame(benchmark::State& state) {
    if (!LoadLooks(state)) return;
    engine::World w;
    engine::World::SetCurrent(&w);
    engine::Random::InitState(1);
    auto spawn = [&] {
        for (int i = 0; i < state.range(0); ++i) hopper::SpawnBlast({static_cast<float>(i), 0, 0});
        w.Frame(1.0 / 60);
    };
    spawn();
    size_t particles = w.liveObjectCount();
    int frame = 0;
    for (auto _ : state) {
        w.Frame(1.0 / 60);
        if (++frame % 30 == 0) {
            state.PauseTiming();
            w.ForEachObject([&](engine::GameObject& o) {
                if (!o.transform().parent()) w.Destroy(o);
            });
            w.Frame(0.0);
            spawn();
            state.ResumeTiming();
        }
    }
    state.counters["objects"] = static_cast<double>(particles);
}
BENCHMARK(BM_BlastsFrame)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
