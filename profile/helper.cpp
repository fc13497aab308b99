/*
 * Turns plain entry names into the enciphered names used in the store, and enciphers or deciphers
 * texts with the same key. A KEY_ function passes its stem to Named, which adds the device id, and
 * on to StoredName, which reaches EncryptString and Key when no cached name is found. Results are
 * cached twice: in a state held by the current engine context, and in a process-wide table shared
 * under a mutex.
 */
#include "profile/helper.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "engine/context.h"
#include "engine/device_id.h"
#include "engine/log.h"
#include "profile/cipher_config.h"

namespace hopper {
namespace {

using engine::Bytes;
using engine::Error;
using engine::Result;

// Belongs to one engine context. An unset key means it is not worked out yet; a failed attempt
// leaves it unset, so a later call tries again.
struct State {
    std::optional<std::string> id;
    std::optional<Bytes> key;
    std::map<std::string, std::string> names;  // plain name -> stored name
    bool failureLogged = false;
};

State& state() {
    return engine::Context::Current().Get<State>();
}

// The key and the stored names hang only on the cipher's settings and the backend: games played one
// after another in a process (checks of runs) take them from here instead of deriving the key and
// enciphering every name anew (a hundred hashes and some hundred ciphers a game). Emptied whenever
// the backend or the settings are not the ones it was filled with.
struct Worked {
    std::mutex lock;
    uint64_t installs = 0;
    std::string passPhrase, initVector;
    std::optional<Bytes> key;
    std::unordered_map<std::string, std::string> names;

    // Under the lock, before it is read or written.
    void Follow(const CipherConfig& settings) {
        // The initialisation vector plays no part in the key but changes the enciphered names, so
        // a difference in any of the three values empties the table.
        const uint64_t now = engine::CryptoBackendInstalls();
        if (installs != now || passPhrase != settings.passPhrase || initVector != settings.initVector) {
            installs = now;
            passPhrase = settings.passPhrase;
            initVector = settings.initVector;
            key.reset();
            names.clear();
        }
    }
};

Worked& worked() {
    static Worked w;
    return w;
}

// Key derivation with SHA-1: 100 rounds over the pass phrase, then a second block from "1" + the
// 99th round, so the result fills AES-256's 32 bytes.
Result<Bytes> DeriveKey(const std::string& passPhrase) {
    auto& c = engine::CryptoBackendInstance();
    auto round = c.Sha1(engine::ToBytes(passPhrase));
    // One hash is already done, so 98 more make 99, and `first` below is the 100th. The loop stops
    // at the first failure.
    for (int k = 1; k <= 98 && round.ok(); ++k) round = c.Sha1(*round);
    if (!round.ok()) return Error{round.error()};
    auto first = c.Sha1(*round);
    // Filled with '1' throughout, then overwritten from index 1 on, which leaves one leading '1'
    // before the 99th round.
    Bytes seeded(1 + round->size(), '1');
    std::copy(round->begin(), round->end(), seeded.begin() + 1);
    auto second = c.Sha1(seeded);
    if (!first.ok() || !second.ok()) return Error{first.ok() ? second.error() : first.error()};
    Bytes key = *first;
    // SHA-1 gives 20 bytes, so 12 from the second block bring the key to 32.
    key.insert(key.end(), second->begin(), second->begin() + 12);
    return key;
}

std::string Named(const std::string& stem) {
    return Helper::Const::StoredName(stem + "_" + Helper::Const::ID());
}

}  // namespace

// Looks in the context's state, then in the shared table, and derives only when neither has the
// key. The lock is not held while deriving, so two threads may both do the work; with the same
// backend and settings they reach the same key.
Result<Bytes> Helper::Encrypt::Key() {
    State& s = state();
    if (s.key) return *s.key;
    const auto& settings = CipherSettings();
    if (!settings.ok()) return Error{settings.error()};
    Worked& w = worked();
    {
        std::lock_guard<std::mutex> hold(w.lock);
        w.Follow(*settings);
        if (w.key) {
            s.key = *w.key;
            return *s.key;
        }
    }
    // Noted before deriving, so that a backend installed during the work shows as a different
    // count below and this key stays out of the shared table.
    const uint64_t with = engine::CryptoBackendInstalls();
    auto key = DeriveKey(settings->passPhrase);
    if (!key.ok()) return key;
    s.key = *key;
    std::lock_guard<std::mutex> hold(w.lock);
    w.Follow(*settings);
    if (w.installs == with) w.key = *key;  // not if another backend came meanwhile
    return key;
}

Result<std::string> Helper::Encrypt::EncryptString(const std::string& plainText) {
    auto key = Key();
    if (!key.ok()) return Error{key.error()};
    auto& c = engine::CryptoBackendInstance();
    // The vector comes from the settings instead of being drawn for each call, so equal texts give
    // equal results; stored names could not serve as lookup keys otherwise.
    auto sealed =
        c.Aes256CbcEncrypt(*key, engine::ToBytes(CipherSettings()->initVector), engine::ToBytes(plainText));
    if (!sealed.ok()) return Error{sealed.error()};
    return c.Base64Encode(*sealed);
}

// Undoes EncryptString in reverse order: Base64 first, then AES with the same key and vector.
Result<std::string> Helper::Encrypt::DecryptString(const std::string& cipherText) {
    auto key = Key();
    if (!key.ok()) return Error{key.error()};
    auto& c = engine::CryptoBackendInstance();
    auto raw = c.Base64Decode(cipherText);
    if (!raw.ok()) return Error{raw.error()};
    auto plain = c.Aes256CbcDecrypt(*key, engine::ToBytes(CipherSettings()->initVector), *raw);
    if (!plain.ok()) return Error{plain.error()};
    return engine::ToText(*plain);
}

const std::string& Helper::Const::ID() {
    State& s = state();
    if (!s.id) s.id = engine::DeviceId::Get();
    return *s.id;
}

std::string Helper::Const::StoredName(const std::string& plainName) {
    State& s = state();
    if (auto it = s.names.find(plainName); it != s.names.end()) return it->second;
    const auto& settings = CipherSettings();
    Worked& w = worked();
    if (settings.ok()) {
        std::lock_guard<std::mutex> hold(w.lock);
        w.Follow(*settings);
        // A shared hit is copied into the context's own table, so the next call for this name
        // takes no lock.
        if (auto it = w.names.find(plainName); it != w.names.end())
            return s.names.emplace(plainName, it->second).first->second;
    }
    // The mutex must be free again here: EncryptString goes through Key, which may lock the same
    // non-recursive mutex.
    const uint64_t with = engine::CryptoBackendInstalls();
    auto stored = Encrypt::EncryptString(plainName);
    // The empty result is not cached, so the next call for this name tries again.
    if (!stored.ok()) {
        if (!s.failureLogged)
            engine::Debug::LogError("storage keys: cannot build stored names: " + stored.error());
        s.failureLogged = true;
        return {};
    }
    if (settings.ok()) {
        std::lock_guard<std::mutex> hold(w.lock);
        w.Follow(*settings);
        if (w.installs == with) w.names.emplace(plainName, *stored);
    }
    return s.names.emplace(plainName, std::move(stored).value()).first->second;
}

std::string Helper::Const::KEY_COIN() {
    return Named("KEY_COIN");
}
std::string Helper::Const::KEY_SCORE() {
    return Named("KEY_SCORE");
}
std::string Helper::Const::KEY_BEST_SCORE() {
    return Named("KEY_BEST_SCORE");
}
std::string Helper::Const::KEY_CHARACTER_SELECTED() {
    return Named("KEY_CHARACTER_SELECTED");
}
std::string Helper::Const::KEY_SPIN_COUNTER() {
    return Named("KEY_SPIN_COUNTER");
}
std::string Helper::Const::KEY_SPIN_FREE_HAS_TAKEN() {
    return Named("KEY_SPIN_FREE_HAS_TAKEN");
}
std::string Helper::Const::KEY_MUTE_AUDIO() {
    return Named("KEY_MUTE_AUDIO");
}
std::string Helper::Const::KEY_TUTORIAL() {
    return Named("KEY_TUTORIAL");
}
std::string Helper::Const::KEY_REDUCED_MOTION() {
    return Named("KEY_REDUCED_MOTION");
}
std::string Helper::Const::KEY_HAPTICS() {
    return Named("KEY_HAPTICS");
}
std::string Helper::Const::KEY_MISSION_SELECTED() {
    return Named("KEY_MISSION_SELECTED");
}
std::string Helper::Const::KEY_MISSION_GOAL() {
    return Named("KEY_MISSION_GOAL");
}
std::string Helper::Const::KEY_LEADERBOARD() {
    return Named("KEY_LEADERBOARD");
}
std::string Helper::Const::KEY_ACHIEVEMENTS() {
    return Named("KEY_ACHIEVEMENTS");
}
std::string Helper::Const::KEY_DAMAGED(const std::string& what) {
    return Named("KEY_DAMAGED_" + what);
}
std::string Helper::Const::KEY_CONVERT(const std::string& text) {
    return Named("KEY_" + text);
}
std::string Helper::Const::KEY_MISTERY_BOX(const std::string& text) {
    return Named("KEY_" + text);
}
// For the id "A1" the plain name starts with KEY_MISTERY_BOX_GOAL_A1, while KEY_MISTERY_BOX starts
// it with KEY_A1.
std::string Helper::Const::KEY_MISTERY_BOX_GOAL(const std::string& id) {
    return Named("KEY_MISTERY_BOX_GOAL_" + id);
}
std::string Helper::Const::KEY_MISSION_ID(int index) {
    return Named("KEY_MISSION_ID_" + std::to_string(index));
}

}  // namespace hopper
