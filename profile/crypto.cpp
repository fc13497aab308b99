#include "profile/crypto.h"

#include <charconv>
#include <optional>
#include <vector>

#include "engine/context.h"
#include "engine/crypto.h"
#include "engine/device_id.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "profile/cipher_config.h"

namespace hopper {
namespace {

using engine::Error;
using engine::PlayerPrefs;
using engine::Result;

struct State {
    bool setUp = false;
    std::string randKey;
    std::optional<std::string> privateKey;
    bool isInit = false;
    bool logErrors = false;
};

State& state() {
    return engine::Context::Current().Get<State>();
}

// Class set-up, once, on first use.
State& Class() {
    State& s = state();
    if (!s.setUp) {
        // Taken once: the device id has to be set before the first call that reaches Class(), even
        // RandKey or setLogErrorsEnabled, since a later change is not seen. A shorter id is kept
        // as it is and makes Init refuse.
        s.randKey = engine::DeviceId::Get().substr(0, 8);
        s.setUp = true;
    }
    return s;
}

Result<std::string> Seal(const std::string& keyText, const std::string& plain) {
    auto& c = engine::CryptoBackendInstance();
    auto sealed = c.DesEcbEncrypt(engine::ToBytes(keyText), engine::ToBytes(plain));
    if (!sealed.ok()) return Error{sealed.error()};
    return c.Base64Encode(*sealed);
}

Result<engine::Bytes> OpenBytes(const std::string& keyText, const std::string& stored) {
    auto& c = engine::CryptoBackendInstance();
    auto raw = c.Base64Decode(stored);
    if (!raw.ok()) return Error{raw.error()};
    return c.DesEcbDecrypt(engine::ToBytes(keyText), *raw);
}

Result<std::string> Open(const std::string& keyText, const std::string& stored) {
    auto plain = OpenBytes(keyText, stored);
    if (!plain.ok()) return Error{plain.error()};
    std::string text;
    text.reserve(plain->size());
    for (uint8_t b : *plain) text += b < 0x80 ? static_cast<char>(b) : '?';
    return text;
}

// Works on raw bytes because Open would turn high bytes into '?', a printable character, and a
// wrong key could then pass for the right one.
bool IsCleanText(const engine::Bytes& bytes) {
    for (uint8_t b : bytes)
        if (b < 0x20 || b > 0x7e) return false;
    return true;
}

std::optional<int> ParseInt(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number in int range: "-5" gives -5, while "12a", " 12", "+12" and
    // "3000000000" give nothing.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<float> ParseFloat(const std::string& text) {
    return engine::ParseFloat(text);
}

// Shortest text that reads back to the same float, independent of the process locale.
std::string FloatText(float value) {
    return engine::FloatText(value);
}

// Accepts "100" to "999". The first-digit test turns down "012" and "-12", which have three
// characters too; ParseInt turns down "1a2".
std::optional<int> InstallNumberOf(const std::string& text) {
    if (text.size() != 3 || text[0] < '1' || text[0] > '9') return std::nullopt;
    return ParseInt(text);
}

std::string BootstrapKey(const CipherConfig& c) {
    return c.privateKeyPrefix + c.privateKeyRand + c.privateKeySuffix;
}
// Puts the number where the bootstrap key has its three letters: prefix abcd, number 427 and
// suffix z give abcd427z. The number needs exactly three digits to keep the key at 8 characters.
std::string InstallKey(const CipherConfig& c, int number) {
    return c.privateKeyPrefix + std::to_string(number) + c.privateKeySuffix;
}

void ReportFailure(const char* operation, const std::string& key, const std::string& why) {
    if (state().logErrors)
        engine::Debug::LogError(std::string("Crypto.") + operation + "(\"" + key + "\"): " + why);
}

// Seals with the key given and not with s.privateKey, since the install number must stay readable
// before the install key is known.
engine::Status Write(const std::string& keyText, const std::string& name, const std::string& plain) {
    auto sealed = Seal(keyText, plain);
    if (!sealed.ok()) return Error{sealed.error()};
    PlayerPrefs::SetString(name, *sealed);
    return {};
}

// The install-number entry is there but does not decipher to 100..999. Every saved value hangs on
// that number, so rather than start over we look for the number whose key deciphers the other saved
// values to plain text. Only when none does is it a fresh start, and the damaged text is kept
// under a side name so that it can still be looked at.
void RecoverInstallNumber(State& s, const CipherConfig& config) {
    const std::string bootstrap = BootstrapKey(config);
    const std::string damaged = PlayerPrefs::GetString(s.randKey);
    auto& c = engine::CryptoBackendInstance();

    constexpr size_t kMaxProbes = 8;
    std::vector<engine::Bytes> probes;
    for (const auto& [name, value] : PlayerPrefs::Entries()) {
        // The install number is sealed with the bootstrap key, so as a probe it would fit no
        // install key and keep the search from a full score.
        if (name.compare(0, s.randKey.size(), s.randKey) == 0) continue;  // the entry and kept-aside copies
        auto raw = c.Base64Decode(value);
        // DES works in blocks of 8 bytes, so a value of another length was not sealed here and
        // would only hold the score down.
        if (!raw.ok() || raw->empty() || raw->size() % 8 != 0) continue;
        probes.push_back(std::move(raw).value());
        if (probes.size() == kMaxProbes) break;
    }

    int best = 0;
    size_t bestScore = 0;
    // At most 900 numbers times 8 probes are deciphered. The search ends early once a number fits
    // all probes; with no probes it does not start, which leaves bestScore at 0 and leads to a new
    // install.
    for (int n = 100; n <= 999 && bestScore < probes.size(); ++n) {
        engine::Bytes key = engine::ToBytes(InstallKey(config, n));
        size_t score = 0;
        for (const auto& probe : probes) {
            auto plain = c.DesEcbDecrypt(key, probe);
            if (plain.ok() && IsCleanText(*plain)) ++score;
        }
        // The best fit wins, so one damaged value does not spoil the search: if 4 of 5 probes
        // decipher under 427 and no number does better, 427 is taken after all have been tried. On
        // a tie the lower number stays.
        if (score > bestScore) {
            best = n;
            bestScore = score;
        }
    }

    const std::string entry = "install number entry \"" + s.randKey + "\"";
    if (bestScore > 0) {
        engine::Status rewritten = Write(bootstrap, s.randKey, std::to_string(best));
        s.privateKey = InstallKey(config, best);
        engine::Debug::LogWarning("secure store: the " + entry +
                                  " did not decipher; recovered the install number from " +
                                  std::to_string(bestScore) + " of " + std::to_string(probes.size()) +
                                  " saved values" + (rewritten.ok() ? " and stored it again" : ""));
        return;
    }

    std::string side = s.randKey + ".damaged";
    // Earlier copies are not overwritten: the first is .damaged, then come .damaged-2, .damaged-3
    // and so on.
    for (int i = 2; PlayerPrefs::HasKey(side); ++i) side = s.randKey + ".damaged-" + std::to_string(i);
    PlayerPrefs::SetString(side, damaged);
    int number = engine::Random::Profile().Range(100, 1000);
    engine::Status stored = Write(bootstrap, s.randKey, std::to_string(number));
    s.privateKey = InstallKey(config, number);
    engine::Debug::LogError(
        "secure store: the " + entry + " did not decipher and no saved value matches any install " +
        "number; kept its text under \"" + side + "\" and started as a new install" +
        (stored.ok() ? "" : " (the new number could not be stored: " + stored.error() + ")"));
}

}  // namespace

// Ends either with an install key and isInit true, or with no key and isInit false. The failing
// ways out leave the saved entries as they were.
void Crypto::Init() {
    State& s = Class();
    const auto& settings = CipherSettings();  // a failure is logged there
    if (!settings.ok()) {
        s.privateKey.reset();
        s.isInit = false;
        return;
    }
    if (s.randKey.size() < 8) {
        // Without the device id the entry names differ from the saved ones: use nothing rather than
        // write a second, unreachable profile.
        engine::Debug::LogError(
            "secure store: the device id is not set; saved data cannot be read or written");
        s.privateKey.reset();
        s.isInit = false;
        return;
    }
    const CipherConfig& config = *settings;
    const std::string bootstrap = BootstrapKey(config);
    // GetString deciphers with s.privateKey, so the bootstrap key has to stand there while the
    // install number is read; the install key replaces it before isInit is set.
    s.privateKey = bootstrap;

    if (PlayerPrefs::HasKey(s.randKey)) {
        if (auto number = InstallNumberOf(GetString(s.randKey))) {
            s.privateKey = InstallKey(config, *number);
        } else {
            // A cipher that fails on everything (DES not available) is no evidence of damage: leave
            // the saved data exactly as it is for a later run that can read it.
            auto probe = Seal(bootstrap, "100");
            if (!probe.ok() || !Open(bootstrap, *probe).ok()) {
                engine::Debug::LogError("secure store: the value cipher does not work (" +
                                        (probe.ok() ? std::string("round trip failed") : probe.error()) +
                                        "); saved values read as defaults and nothing is written");
                s.privateKey.reset();
                s.isInit = false;
                return;
            }
            RecoverInstallNumber(s, config);
        }
    } else {
        int number = engine::Random::Profile().Range(100, 1000);
        engine::Status stored = Write(bootstrap, s.randKey, std::to_string(number));
        if (!stored.ok())
            engine::Debug::LogError("secure store: could not store the install number: " + stored.error());
        s.privateKey = InstallKey(config, number);
    }
    s.isInit = true;
}

bool Crypto::isInitialized() {
    return Class().isInit;
}
void Crypto::setLogErrorsEnabled(bool enabled) {
    Class().logErrors = enabled;
}

engine::Result<std::string> Crypto::Encrypt(const std::string& plainText) {
    State& s = Class();
    if (!s.privateKey) return Error{"secure store has no key (Init has not run or failed)"};
    return Seal(*s.privateKey, plainText);
}

engine::Result<std::string> Crypto::Decrypt(const std::string& encryptedString) {
    State& s = Class();
    if (!s.privateKey) return Error{"secure store has no key (Init has not run or failed)"};
    return Open(*s.privateKey, encryptedString);
}

// A false result tells callers such as Character::Unlock that the value was not kept, so they can
// stop before spending coins.
bool Crypto::SetString(const std::string& key, const std::string& val) {
    if (key.empty()) return false;  // a name that failed to build; never a real entry
    auto sealed = Encrypt(val);
    if (!sealed.ok()) {
        ReportFailure("SetString", key, sealed.error());
        return false;
    }
    // The store refuses an entry it could not keep (over its bounds): nothing is stored then.
    return PlayerPrefs::SetString(key, *sealed);
}

bool Crypto::SetInt(const std::string& key, int val) {
    return SetString(key, std::to_string(val));
}
bool Crypto::SetFloat(const std::string& key, float val) {
    return SetString(key, FloatText(val));
}
bool Crypto::SetBool(const std::string& key, bool val) {
    return SetInt(key, val ? 1 : 0);
}

std::string Crypto::GetString(const std::string& key, const std::string& defaultValue) {
    std::string raw = PlayerPrefs::GetString(key, defaultValue);
    // A missing entry comes back as the default itself, which is not cipher text and must not be
    // deciphered.
    if (raw == defaultValue || raw.empty()) return defaultValue;
    auto plain = Decrypt(raw);
    if (!plain.ok()) {
        ReportFailure("GetString", key, plain.error());
        return defaultValue;
    }
    return std::move(plain).value();
}

// Missing, undecipherable and non-numeric entries all give defaultValue; the last two are also
// reported when error logging is on.
int Crypto::GetInt(const std::string& key, int defaultValue) {
    std::string raw = PlayerPrefs::GetString(key, "");
    if (raw.empty()) return defaultValue;
    auto plain = Decrypt(raw);
    if (!plain.ok()) {
        ReportFailure("GetInt", key, plain.error());
        return defaultValue;
    }
    auto value = ParseInt(*plain);
    if (!value) {
        ReportFailure("GetInt", key, "\"" + *plain + "\" is not an integer");
        return defaultValue;
    }
    return *value;
}

float Crypto::GetFloat(const std::string& key, float defaultValue) {
    std::string raw = PlayerPrefs::GetString(key, "");
    if (raw.empty()) return defaultValue;
    auto plain = Decrypt(raw);
    if (!plain.ok()) {
        ReportFailure("GetFloat", key, plain.error());
        return defaultValue;
    }
    auto value = ParseFloat(*plain);
    if (!value) {
        ReportFailure("GetFloat", key, "\"" + *plain + "\" is not a number");
        return defaultValue;
    }
    return *value;
}

bool Crypto::GetBool(const std::string& key, bool defaultValue) {
    return GetInt(key) == 1 ? true : defaultValue;
}

// Looks at the name alone: true even for an entry that does not decipher, and usable before Init.
bool Crypto::HasKey(const std::string& key) {
    return PlayerPrefs::HasKey(key);
}
void Crypto::DeleteKey(const std::string& key) {
    PlayerPrefs::DeleteKey(key);
}
void Crypto::DeleteAll() {
    PlayerPrefs::DeleteAll();
}
bool Crypto::Save() {
    return PlayerPrefs::Save().ok();
}

const std::string& Crypto::RandKey() {
    return Class().randKey;
}

}  // namespace hopper
