#pragma once
// The fixed texts the saved data is enciphered with. They live in assets/data/config.json (object
// "cipher") rather than in code; every build that is to read another's saves must ship the same ones.
#include <string>
#include <string_view>

#include "engine/result.h"

namespace hopper {

struct CipherConfig {
    std::string privateKeyPrefix;  // PRIVATE_KEY_PREFIX: 4 lowercase letters
    std::string privateKeyRand;    // PRIVATE_KEY_RAND: 3 lowercase letters
    std::string privateKeySuffix;  // PRIVATE_KEY_SUFFIX: 1 lowercase letter
    std::string initVector;        // 16 lowercase letters or digits
    std::string passPhrase;        // 11 printable characters: upper, lower, digit and symbol
};

// The asset file holding the "cipher" object, relative to the asset directory.
inline constexpr std::string_view kConfigFile = "data/config.json";

// Checks every field's form; an error names the file and the field. Other top-level sections of
// the file are left to their owners.
engine::Result<CipherConfig> ParseCipherConfig(std::string_view jsonText, const std::string& fileName);

// Reads kConfigFile from the asset directory. The app reports an error and stops (exit code 2):
// running on with other keys would hide every saved value.
engine::Result<CipherConfig> LoadCipherConfig();

// The configuration the secure store and the key names use, loaded once on first use. A failure
// is logged once, here.
const engine::Result<CipherConfig>& CipherSettings();

}  // namespace hopper
