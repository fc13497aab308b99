#include "content/profile_content.h"

#include <optional>
#include <set>

#include "content/templates.h"
#include "engine/asset_reader.h"
#include "engine/context.h"
#include "engine/json_text.h"
#include "engine/log.h"
#include "profile/global_manager.h"
#include "profile/time_manager.h"
#include "world/board_preset.h"

namespace hopper::content {
namespace {

// Read once from the game's data; shared with every world made inside the context that read it.
struct Loaded {
    static constexpr bool kSharedWithNewWorlds = true;
    std::optional<ProfileContent> data;
    bool saidMissing = false;  // a partial set of character templates is said once
};

std::optional<ProfileContent>& loaded() {
    return engine::Context::Current().Get<Loaded>().data;
}

engine::Result<ProfileContent> Load() {
    auto characters = LoadCharacters();
    if (!characters.ok()) return engine::Error{characters.error()};
    auto boxes = LoadMysteryBoxes();
    if (!boxes.ok()) return engine::Error{boxes.error()};
    std::string mismatch =
        CheckBoxesAgainstCharacters(*boxes, *characters, engine::Assets::PathOf(kMysteryBoxesFile),
                                    engine::Assets::PathOf(kCharactersFile));
    if (!mismatch.empty()) return engine::Error{mismatch};
    return ProfileContent{std::move(characters).value(), std::move(boxes).value()};
}

// The character templates in carousel order. Until the character templates are built (none of them
// registered) the list stays empty; a partial set is a real mistake and is said once.
std::vector<engine::Prefab> CharacterTemplates(const std::vector<CharacterInfo>& characters) {
    std::vector<engine::Prefab> out;
    std::string missing;
    for (const CharacterInfo& c : characters) {
        if (Has(c.templateName))
            out.push_back(Find(c.templateName));
        else
            missing += (missing.empty() ? "" : ", ") + c.templateName;
    }
    if (out.empty()) return out;
    bool& said = engine::Context::Current().Get<Loaded>().saidMissing;
    if (!missing.empty() && !said) {
        said = true;
        engine::Debug::LogError("profile: no character template for " + missing +
                                "; those characters are left out of the carousel");
    }
    return out;
}

}  // namespace

std::string CheckBoxesAgainstCharacters(const std::vector<std::shared_ptr<MisteryBox>>& boxes,
                                        const std::vector<CharacterInfo>& characters,
                                        const std::string& boxesFile, const std::string& charactersFile) {
    std::set<std::string> names;
    for (const CharacterInfo& c : characters) names.insert(UpperName(c.characterName));
    // A box naming a character that is not there is usually a character renamed or removed: the
    // message names the characters' file first, and the box that still names it.
    auto noCharacter = [&](const std::string& name, const std::string& field) {
        return charactersFile + ": no character named " + engine::Quoted(name) + " (named by " + field + ")";
    };
    for (size_t i = 0; i < boxes.size(); ++i) {
        const MisteryBox& b = *boxes[i];
        std::string where = boxesFile + ": boxes[" + std::to_string(i) + "].";
        if (!names.count(b.valueState)) return noCharacter(b.valueState, where + "valueState");
        bool paysCharacter = b.misteryBoxRewardType == MisteryBoxRewardType::CHARACTER_ONLY ||
                             b.misteryBoxRewardType == MisteryBoxRewardType::COIN_AND_CHARACTER;
        if (paysCharacter && !names.count(UpperName(b.rewardCharacter)))
            return noCharacter(b.rewardCharacter, where + "rewardCharacter");
        // A box's granted marker and a character's unlock entry are built the same way.
        if (names.count(b.IdMisteryBox))
            return where + "IdMisteryBox " + engine::Quoted(b.IdMisteryBox) +
                   " is also a character's name in " + charactersFile + " and would share its entry";
    }
    return {};
}

bool BuildProfileData(std::string* error) {
    auto data = Load();
    if (!data.ok()) {
        if (error) *error = data.error();
        return false;
    }
    loaded() = std::move(data).value();
    return true;
}

const ProfileContent& ProfileData() {
    if (!loaded()) {
        auto data = Load();
        if (!data.ok()) {
            // Not kept: the next scene tries again (the files may be readable by then).
            engine::Debug::LogError("profile: " + data.error());
            static const ProfileContent none;
            return none;
        }
        loaded() = std::move(data).value();
    }
    return *loaded();
}


void AddProfile(engine::World& world) {
    const ProfileContent& data = ProfileData();
    // Fields first: creation reads the boxes, so Awake waits for the end of the build.
    world.BeginBuild();
    engine::GameObject& obj = world.CreateGameObject("GlobalManager");
    GlobalManager& profile = obj.AddComponent<GlobalManager>();
    profile.misteryBoxes = data.boxes;
    profile.characters = CharacterTemplates(data.characters);
    profile.prefabEagle = Has("eagle") ? Find("eagle") : nullptr;
    profile.boardPreset = DefaultBoardPreset();
    world.EndBuild();
}

void AddSpinTimer(engine::World& world) {
    world.CreateGameObject("TimeManager").AddComponent<TimeManager>();
}

}  // namespace hopper::content
