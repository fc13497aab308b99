#pragma once
// The profile's part of the scenes: the app-wide profile object with its authored data (boxes,
// characters, the eagle, the board preset), and the spin-token timer that the menu carries.
#include <memory>
#include <string>
#include <vector>

#include "engine/world.h"
#include "profile/character.h"
#include "profile/mystery_box.h"

namespace hopper::content {

struct ProfileContent {
    std::vector<CharacterInfo> characters;           // data/characters.json, carousel order
    std::vector<std::shared_ptr<MisteryBox>> boxes;  // data/mystery_boxes.json
};

// Loads and checks both files together (a box's state and reward must name a character). False
// with a message naming the file and the field. Called from BuildAllTemplates.
bool BuildProfileData(std::string* error);
// The loaded data; loads it on first use. Empty lists (and an error line) while it cannot be loaded.
const ProfileContent& ProfileData();
// Checks boxes against characters; empty when they agree, else what is wrong, naming the file that
// lacks the name and the field that names it.
std::string CheckBoxesAgainstCharacters(const std::vector<std::shared_ptr<MisteryBox>>& boxes,
                                        const std::vector<CharacterInfo>& characters,
                                        const std::string& boxesFile,
                                        const std::string& charactersFile = std::string(kCharactersFile));

// The profile object ("GlobalManager"). Every scene adds it first; a copy made when a scene is
// loaded again removes itself.
void AddProfile(engine::World& world);
// The spin-token timer ("TimeManager"), carried by the main menu.
void AddSpinTimer(engine::World& world);


}  // namespace hopper::content
