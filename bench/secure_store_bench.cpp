// What the secure store and the stored names cost per call. A coin update asks for three or four
// names and a couple of reads and writes, so these decide whether a hop frame notices the store.
#include <benchmark/benchmark.h>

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

void Fresh() {
    static bool installed = [] {
        platform::InstallOpenSslCrypto();
        platform::InstallFileAssets();
        engine::Debug::SetSink([](engine::LogLevel, const std::string&) {});  // the repair logs every run
        return true;
    }();
    (void)installed;
    engine::DeviceId::Set("0123456789abcdef0123456789abcdef");
    engine::PlayerPrefs::ResetForTests();
    Crypto::ResetForTests();
    Helper::ResetForTests();
    engine::Random::InitState(1);
}

// A name computed from scratch: key derivation (101 SHA-1 rounds) and one AES run.
void BM_StoredNameUncached(benchmark::State& state) {
    Fresh();
    for (auto _ : state) {
        Helper::ResetForTests();
        benchmark::DoNotOptimize(Helper::Const::KEY_COIN());
    }
}
BENCHMARK(BM_StoredNameUncached);

void BM_StoredNameCached(benchmark::State& state) {
    Fresh();
    (void)Helper::Const::KEY_COIN();
    for (auto _ : state) benchmark::DoNotOptimize(Helper::Const::KEY_COIN());
}
BENCHMARK(BM_StoredNameCached);

void BM_AddCoinRoundTrip(benchmark::State& state) {
    Fresh();
    Crypto::Init();
    for (auto _ : state) {
        const std::string key = Helper::Const::KEY_COIN();
        benchmark::DoNotOptimize(Crypto::SetInt(key, Crypto::GetInt(key) + 1));
    }
}
BENCHMARK(BM_AddCoinRoundTrip);

void BM_FlushIfDirtyUnchanged(benchmark::State& state) {
    Fresh();
    engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>());
    for (auto _ : state) benchmark::DoNotOptimize(engine::PlayerPrefs::FlushIfDirty().ok());
}
BENCHMARK(BM_FlushIfDirtyUnchanged);

// The worst repair: a damaged install number and saved values that match no install number, so
// all 900 keys are tried against 8 of them.
void BM_InstallNumberSearchWorstCase(benchmark::State& state) {
    Fresh();
    engine::PrefsEntries saved;
    for (char name = 'a'; name < 'i'; ++name) saved[std::string(1, name)] = "AAAAAAAAAAA=";
    for (auto _ : state) {
        state.PauseTiming();
        engine::PlayerPrefs::ResetForTests();
        auto storage = std::make_unique<engine::MemoryPrefsStorage>();
        storage->shelf()->entries = saved;
        storage->shelf()->entries["01234567"] = "@@@@";
        engine::PlayerPrefs::Attach(std::move(storage));
        Crypto::ResetForTests();
        state.ResumeTiming();
        Crypto::Init();
    }
}
BENCHMARK(BM_InstallNumberSearchWorstCase)->Unit(benchmark::kMillisecond);

}  // namespace
