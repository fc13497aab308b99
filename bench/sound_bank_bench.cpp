// How long the sounds take to make (each is made when first played; here all of them at once).
#include <benchmark/benchmark.h>

#include "services/sound_bank.h"

static void BM_SoundBankBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto bank = hopper::SoundBank::Build(static_cast<int>(state.range(0)));
        for (const auto& clip : bank.clips()) benchmark::DoNotOptimize(clip->Samples().data());
    }
}
BENCHMARK(BM_SoundBankBuild)->Arg(44100)->Arg(22050)->Unit(benchmark::kMillisecond);
