// Verifying a recorded run, as a score server does: how many times faster than the run itself, and
// how long one warm check of a short run (s10-pig, 273 frames) and a long one (s5-chicken, 655) takes.
#include <benchmark/benchmark.h>

#include "replay/replay.h"
#include "replay/simulation/simulation.h"

namespace {

void BM_VerifyRecordedRun(benchmark::State& state, const char* name) {
    auto replay = hopper::replay::ReadReplayFile(std::string(HOPPER_ASSET_DIR) + "/../tests/fixtures/replays/" +
                                                 name + ".json");
    if (!replay.ok()) {
        state.SkipWithError(replay.error().c_str());
        return;
    }
    (void)hopper::replay::VerifyReplay(*replay);  // the one-time set-up (templates, data) out of the timing
    for (auto _ : state) {
        hopper::replay::Verdict v = hopper::replay::VerifyReplay(*replay);
        if (!v.matches) state.SkipWithError(v.reason.c_str());
        benchmark::DoNotOptimize(v.score);
    }
    // Seconds of play verified per second of work: the speed-up over real time.
    state.counters["x_real_time"] =
        benchmark::Counter(replay->frames / 60.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["run_frames"] = replay->frames;
    state.counters["checks_per_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_VerifyRecordedRun, s5_chicken, "s5-chicken")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VerifyRecordedRun, s10_pig, "s10-pig")->Unit(benchmark::kMillisecond);

}  // namespace
