// The spin-token record: a record that reads writes back as the same record; and whatever the
// saved record holds, the timer keeps its tokens within the cap and what it saves is readable.
#include <memory>

#include "engine/clock.h"
#include "engine/device_id.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "fuzz/fuzz_support.h"
#include "profile/crypto.h"
#include "profile/helper.h"
#include "profile/time_manager.h"

namespace {
engine::LocalTime g_now;
std::unique_ptr<engine::World> g_world;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpGame(false);
    g_now = engine::MakeLocalTime(2026, 12, 22, 10, 0, 0);
    engine::Clock::SetSourceForTests([] { return g_now; });
    // The game's world, and in it the player's store and secure store.
    g_world = std::make_unique<engine::World>();
    engine::World::SetCurrent(g_world.get());
    engine::DeviceId::Set("feedc0de0123456789abcdef01234567");
    engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>());
    hopper::Crypto::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string record(reinterpret_cast<const char*>(data), size);
    const engine::LocalTime start = engine::MakeLocalTime(2026, 12, 22, 10, 0, 0);
    g_now = start;
    if (auto r = hopper::ParseSpinRecord(record, g_now)) {
        const std::string written = hopper::FormatSpinRecord(*r);
        auto back = hopper::ParseSpinRecord(written, g_now);
        fuzz::Require(back && *back == *r, "read and written back it is another record: " + written, record);
    }

    if (!hopper::Crypto::SetString(hopper::Helper::Const::KEY_SPIN_COUNTER(), record)) return 0;
    engine::GameObject& obj = g_world->CreateGameObject("TimeManager");
    hopper::TimeManager& timer = obj.AddComponent<hopper::TimeManager>();
    fuzz::Require(timer.LifeAmount() <= timer.maxLifeAmount, "more tokens than the cap", record);
    // A spin, then an hour and a half of the wall clock in a few frames.
    timer.UseLife();
    for (int minutes : {1, 30, 61, 90}) {
        g_now = start + std::chrono::minutes{minutes};
        g_world->Frame(1.0 / 60);
    }
    fuzz::Require(timer.LifeAmount() <= timer.maxLifeAmount, "more tokens than the cap", record);
    engine::DestroyImmediate(obj);  // saves
    const std::string saved = hopper::Crypto::GetString(hopper::Helper::Const::KEY_SPIN_COUNTER(), "");
    fuzz::Require(hopper::ParseSpinRecord(saved, g_now).has_value(),
                  "the timer saved a record it cannot read: " + saved, record);
    return 0;
}
