// Start-up cost of the models file: read, validate and expand every model.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/mesh.h"

// Times a full load of the models file, clearing the library before each read so that every pass
// starts from nothing. Models and boxes are counted after the timed loop, and the library is
// emptied again so later benchmarks do not inherit it.
static void BM_LoadShippedModels(benchmark::State& state) {
    const std::string path = std::string(HOPPER_ASSET_DIR) + "/data/models.json";
    size_t boxes = 0;
    for (auto _ : state) {
        engine::ModelLibrary::Clear();
        std::string error;
        if (!engine::ModelLibrary::LoadFile(path, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(boxes);
    }
    boxes = 0;
    for (const auto& name : engine::ModelLibrary::Names())
        boxes += engine::ModelLibrary::Get(name)->boxes.size();
    state.counters["models"] = static_cast<double>(engine::ModelLibrary::Names().size());
    state.counters["boxes"] = static_cast<double>(boxes);
    engine::ModelLibrary::Clear();
}
BENCHMARK(BM_LoadShippedModels)->Unit(benchmark::kMillisecond);
