// What the profile costs on a hop frame: the mystery-box check over the shipped 58 boxes (the
// playing character's candidates advance, then the score is stored and announced), and the
// spin-token timer's frame step while it counts down.
#include <benchmark/benchmark.h>

#include <array>

#include "content/profile_content.h"
#include "engine/clock.h"
#include "engine/device_id.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "platform/file_assets.h"
#include "platform/openssl_crypto.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"
#include "profile/time_manager.h"

namespace {

// The platform, installed once in the program's own context, which every world made here shares.
void InstallPlatformOnce() {
    static bool installed = [] {
        platform::InstallOpenSslCrypto();
        platform::InstallFileAssets();
        engine::Debug::SetSink([](engine::LogLevel, const std::string&) {});
        return true;
    }();
    (void)installed;
}

// A new player in the current world.
void Fresh() {
    engine::DeviceId::Set("0123456789abcdef0123456789abcdef");
    engine::Random::InitState(1);
}

// One hop with the chicken far from any goal: its three boxes are tested, the score stored, and a
// listener (the HUD) hears [coins, score, best].
void BM_HopCheckShippedBoxes(benchmark::State& state) {
    InstallPlatformOnce();
    engine::World world;
    engine::World::SetCurrent(&world);
    Fresh();
    engine::Prefab chicken = &engine::Templates::Create("bench_chicken");
    chicken->AddComponent<hopper::Character>().characterName = "chicken";
    world.BeginBuild();
    auto& profile = world.CreateGameObject("GlobalManager").AddComponent<hopper::GlobalManager>();
    profile.misteryBoxes = hopper::content::ProfileData().boxes;
    profile.characters = {chicken};
    world.EndBuild();
    profile.MisteryBoxCheckV2(1, "CHICKEN", false);  // the first hop grants the chicken's unlock box
    auto h = hopper::GlobalManager::OnUpdateData.Add(
        [](const std::array<int, 3>& d) { benchmark::DoNotOptimize(d); });
    int score = 2;
    for (auto _ : state) profile.MisteryBoxCheckV2(score++ % 150 + 2, "CHICKEN", false);
    hopper::GlobalManager::OnUpdateData.Remove(h);
}
BENCHMARK(BM_HopCheckShippedBoxes);

void BM_SpinTimerFrameStep(benchmark::State& state) {
    InstallPlatformOnce();
    engine::World world;
    engine::World::SetCurrent(&world);
    Fresh();
    engine::LocalTime now = engine::MakeLocalTime(2026, 12, 22, 10, 0, 0);
    engine::Clock::SetSourceForTests([&] { return now; });
    world.CreateGameObject("GlobalManager").AddComponent<hopper::GlobalManager>();
    auto& timer = world.CreateGameObject("TimeManager").AddComponent<hopper::TimeManager>();
    timer.UseLife();
    const engine::LocalTime start = now;
    int64_t frame = 0;
    for (auto _ : state) {
        now = start + std::chrono::milliseconds{16 * (++frame % 100000)};  // stays inside the hour
        timer.Update();
        benchmark::DoNotOptimize(timer.timerText);
    }
    engine::Clock::SetSourceForTests({});
}
BENCHMARK(BM_SpinTimerFrameStep);

}  // namespace
