// What the secure store and the stored names cost per call. A coin update asks for three or four
// names and a couple of reads and writes, so these decide whether a hop frame notices the store.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/context.h"
#include "engine/device_id.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "platform/file_assets.h"
#include "platform/openssl_crypto.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/helper.h"

namespace {

using hopper::Crypto;
using hopper::Helper;

// The platform, installed once in the program's own context, which every game made here shares.
engine::Context& Platform() {
    static engine::Context* platform = [] {
        auto* c = new engine::Context();
        engine::ContextScope in(*c);
        platform::InstallOpenSslCrypto();
        platform::InstallFileAssets();
        engine::Debug::SetSink([](engine::LogLevel, const std::string&) {});  // the repair logs every run
        return c;
    }();
    return *platform;
}

// A new game, current while it lives: its own store, streams and stored names over the platform.
struct Game {
    engine::Context context{&Platform()};
    engine::ContextScope use{context};
    Game() {
        engine::DeviceId::Set("0123456789abcdef0123456789abcdef");
        engine::Random::InitState(1);
    }
};

// A name computed from scratch: key derivation (101 SHA-1 rounds) and one AES run.
void BM_StoredNameUncached(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<Game>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(Helper::Const::KEY_COIN());
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoredNameUncached);

void BM_StoredNameCached(benchmark::State& state) {
    Game game;
    (void)Helper::Const::KEY_COIN();
    for (auto _ : state) benchmark::DoNotOptimize(Helper::Const::KEY_COIN());
}
BENCHMARK(BM_StoredNameCached);

void BM_AddCoinRoundTrip(benchmark::State& state) {
    Game game;
    Crypto::Init();
    for (auto _ : state) {
        const std::string key = Helper::Const::KEY_COIN();
        benchmark::DoNotOptimize(Crypto::SetInt(key, Crypto::GetInt(key) + 1));
    }
}
BENCHMARK(BM_AddCoinRoundTrip);

void BM_FlushIfDirtyUnchanged(benchmark::State& state) {
    Game game;
    engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>());
    for (auto _ : state) benchmark::DoNotOptimize(engine::PlayerPrefs::FlushIfDirty().ok());
}
BENCHMARK(BM_FlushIfDirtyUnchanged);

// The worst repair: a damaged install number and saved values that match no install number, so
// all 900 keys are tried against 8 of them.
void BM_InstallNumberSearchWorstCase(benchmark::State& state) {
    engine::PrefsEntries saved;
    for (char name = 'a'; name < 'i'; ++name) saved[std::string(1, name)] = "AAAAAAAAAAA=";
    std::unique_ptr<Game> game;
    for (auto _ : state) {
        state.PauseTiming();
        game.reset();
        game = std::make_unique<Game>();
        auto storage = std::make_unique<engine::MemoryPrefsStorage>();
        storage->shelf()->entries = saved;
        storage->shelf()->entries["01234567"] = "@@@@";
        engine::PlayerPrefs::Attach(std::move(storage));
        state.ResumeTiming();
        Crypto::Init();
    }
}
BENCHMARK(BM_InstallNumberSearchWorstCase)->Unit(benchmark::kMillisecond);

}  // namespace
