/*
 * Reads the list of playable characters from JSON and carries out their purchase. LoadCharacters
 * fetches the text, and ParseCharacters turns it into CharacterInfo records or stops at the first
 * error with no partial list; ApplyTo copies a record onto a component. Whether a character is
 * unlocked stays out of the component: IsUnlocked asks the secure store, and Unlock writes there
 * and takes the coins. Both build the entry name from the upper-cased character name, so renaming
 * a character cuts it off from its saved unlock.
 */
#include "profile/character.h"

#include <nlohmann/json.hpp>
#include <set>

#include "engine/asset_reader.h"
#include "engine/json_text.h"
#include "engine/log.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"
#include "profile/json_fields.h"

namespace hopper {

namespace {
// Prices and rewards stay far below what a coin counter holds.
constexpr int kMaxCoins = 1000000;
}  // namespace

// Bytes outside a-z pass unchanged, so digits, underscores and the bytes of UTF-8 letters keep
// their value whatever the locale.
std::string UpperName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

const char* UnlockTypeName(UnlockType type) {
    switch (type) {
        case UnlockType::FREE:
            return "FREE";
        case UnlockType::COIN:
            return "COIN";
        case UnlockType::MYSTERYBOX:
            return "MYSTERYBOX";
    }
    return "?";
}

void Character::Start() {
    characterName = UpperName(characterName);
}

// The name is upper-cased here too: a template that never started still has its authored case.
bool Character::IsUnlocked() const {
    if (unlockType == UnlockType::FREE) return true;
    return Crypto::GetInt(Helper::Const::KEY_CONVERT(UpperName(characterName)), 0) == 1;
}

bool Character::Unlock() {
    if (IsUnlocked()) return true;
    // No profile, or 80 coins against a price of 100, ends here before anything is written.
    GlobalManager* profile = GlobalManager::Instance.get();
    if (!profile || profile->Coins() < price) return false;
    // Both writes or neither: an animal is never had for free, nor paid for and kept locked.
    const std::string key = Helper::Const::KEY_CONVERT(UpperName(characterName));
    // GetString gives an empty text for a missing entry as well as for an unreadable one, so
    // HasKey is asked separately whether there is something to put back.
    const bool had = Crypto::HasKey(key);
    const std::string before = Crypto::GetString(key);  // a mystery box may share the entry
    if (!Crypto::SetInt(key, 1)) {
        engine::Debug::LogError("unlock " + characterName +
                                ": the unlock could not be saved; no coins spent");
        return false;
    }
    // The unlock is already stored as 1 here. If the payment fails, the earlier text goes back;
    // with no earlier entry, or when that write is refused, the entry is deleted so that
    // IsUnlocked does not find the 1.
    if (!profile->UseCoin(price)) {
        if (!had || !Crypto::SetString(key, before)) Crypto::DeleteKey(key);
        engine::Debug::LogError("unlock " + characterName + ": the coins could not be saved; still locked");
        return false;
    }
    return true;
}

// The name keeps its authored case until Start runs on the component. model and templateName are
// not copied; the component has no fields for them.
void CharacterInfo::ApplyTo(Character& c) const {
    c.characterName = characterName;
    c.unlockType = unlockType;
    c.price = price;
    c.enableInfo = enableInfo;
    c.textInfo = textInfo;
}

engine::Result<std::vector<CharacterInfo>> ParseCharacters(std::string_view jsonText,
                                                           const std::string& fileName) {
    auto parsed = engine::ParseJsonText(jsonText);
    if (!parsed) return engine::Error{fileName + ": " + parsed.error()};
    const nlohmann::json& doc = *parsed;
    if (!doc.is_object()) return engine::Error{fileName + ": must be a JSON object"};
    auto list = doc.find("characters");
    if (list == doc.end() || !list->is_array() || list->empty())
        return engine::Error{fileName + ": characters must be a non-empty list"};

    static const std::vector<std::pair<const char*, UnlockType>> kUnlockTypes = {
        {"FREE", UnlockType::FREE}, {"COIN", UnlockType::COIN}, {"MYSTERYBOX", UnlockType::MYSTERYBOX}};
    static const std::set<std::string> kKnown = {"characterName", "unlockType", "price",   "enableInfo",
                                                 "textInfo",      "model",      "template"};
    std::vector<CharacterInfo> out;
    std::set<std::string> names, templates;
    for (size_t i = 0; i < list->size(); ++i) {
        const nlohmann::json& item = (*list)[i];
        std::string where = fileName + ": characters[" + std::to_string(i) + "]";
        if (!item.is_object()) return engine::Error{where + " must be an object"};
        data::JsonFields f(item, where);
        CharacterInfo c;
        // The order matters: the chain stops at the first field that fails, and price is required
        // or optional by the unlockType read just before it. The value of the chain is dropped
        // because f keeps the error for the checks below.
        f.Text("characterName", c.characterName, true) &&
            f.Enum("unlockType", c.unlockType, kUnlockTypes, true) &&
            f.Int("price", c.price, c.unlockType != UnlockType::FREE, 0, kMaxCoins, "coins") &&
            f.Bool("enableInfo", c.enableInfo, false) && f.Text("textInfo", c.textInfo, false) &&
            f.Text("model", c.model, true) && f.Text("template", c.templateName, true) && f.OnlyKnown(kKnown);
        if (f.ok() && c.characterName.empty()) f.Fail("characterName", "must not be empty");
        // "Duck" and "DUCK" would share one entry in the secure store, so unlocking one would
        // unlock the other.
        if (f.ok() && !names.insert(UpperName(c.characterName)).second)
            f.Fail("characterName",
                   engine::Quoted(c.characterName) + " is already used (names are compared in upper case)");
        if (f.ok() && c.price < 0) f.Fail("price", "must not be negative");
        if (f.ok() && c.enableInfo && c.textInfo.empty())
            f.Fail("textInfo", "must say something when enableInfo is true");
        if (f.ok() && c.model.empty()) f.Fail("model", "must not be empty");
        if (f.ok() && (c.templateName.empty() || !templates.insert(c.templateName).second))
            f.Fail("template", "must be a name no other character uses");
        // The first character is the one selected on a first start, so it must be playable at once.
        if (f.ok() && i == 0 && c.unlockType != UnlockType::FREE)
            f.Fail("unlockType", "must be FREE: the first character is selected on a first start");
        if (!f.ok()) return engine::Error{f.error()};
        out.push_back(std::move(c));
    }
    return out;
}

engine::Result<std::vector<CharacterInfo>> LoadCharacters() {
    auto text = engine::Assets::ReadText(kCharactersFile);
    if (!text.ok()) return engine::Error{text.error()};  // names the file
    return ParseCharacters(*text, engine::Assets::PathOf(kCharactersFile));
}

}  // namespace hopper
