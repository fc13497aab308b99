#include "profile/cipher_config.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/asset_reader.h"
#include "engine/context.h"
#include "engine/json_text.h"
#include "engine/log.h"

namespace hopper {
namespace {

bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

struct Field {
    const char* name;
    std::string CipherConfig::*slot;
    // Empty when the text has the field's form, else what the form is.
    std::string (*check)(const std::string&);
};

// An empty result means the text fits. "abc" with count 4 gives "must be 4 lowercase letters a-z";
// count 1 drops the plural s.
std::string Letters(const std::string& text, size_t count) {
    if (text.size() == count && std::all_of(text.begin(), text.end(), IsLower)) return {};
    return "must be " + std::to_string(count) + " lowercase letter" + (count == 1 ? "" : "s") + " a-z";
}

// The first three counts add up to 4 + 3 + 1 = 8 characters, the length of a DES key; the secure
// store joins these texts into one, so the counts belong together.
const Field kFields[] = {
    {"PRIVATE_KEY_PREFIX", &CipherConfig::privateKeyPrefix,
     [](const std::string& t) { return Letters(t, 4); }},
    {"PRIVATE_KEY_RAND", &CipherConfig::privateKeyRand, [](const std::string& t) { return Letters(t, 3); }},
    {"PRIVATE_KEY_SUFFIX", &CipherConfig::privateKeySuffix,
     [](const std::string& t) { return Letters(t, 1); }},
    {"initVector", &CipherConfig::initVector,
     [](const std::string& t) -> std::string {
         if (t.size() == 16 &&
             std::all_of(t.begin(), t.end(), [](char c) { return IsLower(c) || IsDigit(c); }))
             return {};
         return "must be 16 characters, each a lowercase letter a-z or a digit";
     }},
    {"passPhrase", &CipherConfig::passPhrase,
     [](const std::string& t) -> std::string {
         bool printable = std::all_of(t.begin(), t.end(), [](char c) { return c >= ' ' && c <= '~'; });
         bool upper = std::any_of(t.begin(), t.end(), IsUpper);
         bool lower = std::any_of(t.begin(), t.end(), IsLower);
         bool digit = std::any_of(t.begin(), t.end(), IsDigit);
         // A space or a control character counts as a symbol here; of these, the printable test
         // lets only the space through.
         bool symbol = std::any_of(t.begin(), t.end(),
                                   [](char c) { return !IsUpper(c) && !IsLower(c) && !IsDigit(c); });
         if (t.size() == 11 && printable && upper && lower && digit && symbol) return {};
         return "must be 11 printable ASCII characters with at least one upper-case letter, lower-case "
                "letter, "
                "digit and symbol";
     }},
};

}  // namespace

engine::Result<CipherConfig> ParseCipherConfig(std::string_view jsonText, const std::string& fileName) {
    auto parsed = engine::ParseJsonText(jsonText);
    if (!parsed) return engine::Error{fileName + ": " + parsed.error()};
    const nlohmann::json& doc = *parsed;
    if (!doc.is_object()) return engine::Error{fileName + ": must be a JSON object"};
    auto cipher = doc.find("cipher");
    if (cipher == doc.end()) return engine::Error{fileName + ": missing object \"cipher\""};
    if (!cipher->is_object()) return engine::Error{fileName + ": \"cipher\" must be an object"};

    CipherConfig config;
    for (const Field& field : kFields) {
        auto value = cipher->find(field.name);
        std::string where = fileName + ": cipher." + field.name;
        if (value == cipher->end()) return engine::Error{where + " is missing"};
        if (!value->is_string()) return engine::Error{where + " must be a text"};
        const std::string& text = value->get_ref<const std::string&>();
        // The message gives the required form and not the text found, which keeps the cipher texts
        // out of the log.
        if (std::string form = field.check(text); !form.empty()) return engine::Error{where + " " + form};
        config.*field.slot = text;
    }
    // A named key, not a structured binding: clang cannot capture bindings in the lambda.
    for (const auto& item : cipher->items()) {
        const std::string& name = item.key();
        // The known names were looked up first, so a misspelt "passphrase" is reported above as a
        // missing passPhrase; this catches extra names beside a complete set.
        bool known = std::any_of(std::begin(kFields), std::end(kFields),
                                 [&](const Field& f) { return name == f.name; });
        if (!known)
            return engine::Error{fileName + ": cipher." + engine::OneLine(name) + " is not a cipher setting"};
    }
    return config;
}

engine::Result<CipherConfig> LoadCipherConfig() {
    std::string fileName = engine::Assets::PathOf(kConfigFile);
    auto text = engine::Assets::ReadText(kConfigFile);
    if (!text.ok()) return engine::Error{text.error()};
    return ParseCipherConfig(*text, fileName);
}

namespace {
// Read once from the game's data; shared with every world made inside the context that read it.
struct Cached {
    static constexpr bool kSharedWithNewWorlds = true;
    std::unique_ptr<engine::Result<CipherConfig>> settings;
};
std::unique_ptr<engine::Result<CipherConfig>>& cached() {
    return engine::Context::Current().Get<Cached>().settings;
}
}  // namespace

const engine::Result<CipherConfig>& CipherSettings() {
    auto& settings = cached();
    if (!settings) {
        settings = std::make_unique<engine::Result<CipherConfig>>(LoadCipherConfig());
        if (!settings->ok())
            engine::Debug::LogError("cipher settings: " + settings->error() +
                                    "; saved data cannot be read or written");
    }
    return *settings;
}

}  // namespace hopper
