#include "services/comfort.h"

#include "engine/context.h"
#include "engine/device_comfort.h"
#include "engine/prefs.h"
#include "profile/crypto.h"
#include "profile/helper.h"

namespace hopper {

namespace {

// The looks ask every frame (each trap, the camera): the stored text is compared, and deciphered
// only when it changed, so a frame pays a lookup and no cipher.
struct Cached {
    bool read = false;
    std::string stored;
    int value = -1;
};

int Read(const std::string& key, Cached& c) {
    const std::string& stored = engine::PlayerPrefs::GetString(key);
    if (!c.read || stored != c.stored) {
        c.read = true;
        c.stored = stored;
        c.value = stored.empty() ? -1 : Crypto::GetInt(key, -1);
    }
    return c.value;
}

// The game's own: the same stored text may read otherwise under another game's cipher.
struct Cache {
    Cached reducedMotion, haptics;
};
Cached& reducedMotion() { return engine::Context::Current().Get<Cache>().reducedMotion; }
Cached& haptics() { return engine::Context::Current().Get<Cache>().haptics; }

}  // namespace

bool Comfort::ReducedMotion() {
    const int v = Read(Helper::Const::KEY_REDUCED_MOTION(), reducedMotion());
    return v < 0 ? engine::DeviceComfort::SystemReducedMotion() : v == 1;
}

void Comfort::SetReducedMotion(bool on) { Crypto::SetInt(Helper::Const::KEY_REDUCED_MOTION(), on ? 1 : 0); }

bool Comfort::HapticsAvailable() { return engine::DeviceComfort::HasMotor(); }

bool Comfort::Haptics() { return Read(Helper::Const::KEY_HAPTICS(), haptics()) != 0; }

void Comfort::SetHaptics(bool on) { Crypto::SetInt(Helper::Const::KEY_HAPTICS(), on ? 1 : 0); }

void Comfort::HopBuzz() {
    if (HapticsAvailable() && Haptics()) engine::DeviceComfort::Vibrate(kHopBuzzMs);
}

void Comfort::DeathBuzz() {
    if (HapticsAvailable() && Haptics()) engine::DeviceComfort::Vibrate(kDeathBuzzMs);
}

}  // namespace hopper
