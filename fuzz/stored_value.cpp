// A stored value and a stored name, as the secure store keeps them: whatever text sits in the store
// under a name, reading it gives a value or the default (never a crash); values written read back
// the same; names are enciphered the same way every time.
#include <cstring>
#include <memory>

#include "engine/device_id.h"
#include "engine/prefs.h"
#include "fuzz/fuzz_support.h"
#include "profile/crypto.h"
#include "profile/helper.h"

using hopper::Crypto;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpGame(false);
    engine::DeviceId::Set("feedc0de0123456789abcdef01234567");
    engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>());
    Crypto::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first line is a name, the rest a value.
    const size_t cut = input.find('\n');
    const std::string name = input.substr(0, cut);
    const std::string value = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    // A stored name: the same every time, and not the plain text.
    const std::string key = hopper::Helper::Const::KEY_CONVERT(name);
    fuzz::Require(key == hopper::Helper::Const::KEY_CONVERT(name), "a name enciphers two ways", input);

    // Whatever text the store holds under that name, the reads answer without failing.
    engine::PlayerPrefs::SetString(key, value);
    (void)Crypto::GetString(key, "d");
    (void)Crypto::GetInt(key, -7);
    (void)Crypto::GetFloat(key, -7.0f);
    (void)Crypto::GetBool(key, true);
    if (auto plain = Crypto::Decrypt(value); plain.ok()) {
        auto again = Crypto::Encrypt(*plain);
        fuzz::Require(again.ok(), "a deciphered value cannot be enciphered again", input);
        auto back = Crypto::Decrypt(*again);
        fuzz::Require(back.ok() && *back == *plain, "a deciphered value does not round-trip", input);
    }

    // What the game writes, it reads back: text (ASCII, as the cipher keeps it), whole numbers, floats.
    bool ascii = true;
    for (unsigned char c : value) ascii = ascii && c < 0x80;
    if (ascii && Crypto::SetString(key, value))
        fuzz::Require(Crypto::GetString(key, value + "x") == value, "a stored text reads back otherwise",
                      input);
    int n = 0;
    float f = 0.0f;
    if (size >= sizeof n) std::memcpy(&n, data, sizeof n);
    if (size >= sizeof f) std::memcpy(&f, data, sizeof f);
    if (Crypto::SetInt(key, n))
        fuzz::Require(Crypto::GetInt(key, n ^ 1) == n, "a stored int reads back otherwise", input);
    if (std::isfinite(f) && Crypto::SetFloat(key, f))
        fuzz::Require(Crypto::GetFloat(key, f + 1.0f) == f, "a stored float reads back otherwise", input);
    engine::PlayerPrefs::DeleteKey(key);
    return 0;
}
