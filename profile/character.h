#pragma once
// A playable animal: its name, how it is unlocked and what it costs. Whether it is unlocked is not a
// field: it is read from the secure store under the character's own entry, which coin purchases and
// mystery-box rewards both write.
#include <string>
#include <string_view>
#include <vector>

#include "engine/game_object.h"
#include "engine/result.h"

namespace hopper {

enum class UnlockType { FREE = 0, COIN = 1, MYSTERYBOX = 2 };

// Plain ASCII upper case: "baby_duck" -> "BABY_DUCK". Names of characters and box states.
std::string UpperName(std::string_view name);

class Character : public engine::Behaviour<Character> {
public:
    int characterSequenceNumber = 0;  // index in the profile's characters; screens set it on clones
    std::string characterName;        // upper-cased once before the first frame
    UnlockType unlockType = UnlockType::FREE;
    int price = 0;
    bool enableInfo = false;
    std::string textInfo;

    // FREE ones always are; the others once their entry holds 1.
    bool IsUnlocked() const;
    // Buys the character with the profile's coins. True when it is unlocked afterwards; an unlocked
    // one costs nothing, a balance below the price changes nothing.
    bool Unlock();

    void Start() override;
};

// One character as authored in assets/data/characters.json, in carousel order.
struct CharacterInfo {
    std::string characterName;  // as authored, e.g. "baby_duck"
    UnlockType unlockType = UnlockType::FREE;
    int price = 0;
    bool enableInfo = false;
    std::string textInfo;
    std::string model;         // voxel model of the figure, e.g. "animal_baby_duck"
    std::string templateName;  // the character template's registered name, e.g. "character_baby_duck"

    // Copies the authored fields onto a character template's component.
    void ApplyTo(Character& character) const;
};

inline constexpr std::string_view kCharactersFile = "data/characters.json";

// Validates the whole file; an error names the file and the field (characters[3].price ...).
engine::Result<std::vector<CharacterInfo>> ParseCharacters(std::string_view jsonText,
                                                           const std::string& fileName);
// kCharactersFile from the asset directory.
engine::Result<std::vector<CharacterInfo>> LoadCharacters();

const char* UnlockTypeName(UnlockType type);

}  // namespace hopper
