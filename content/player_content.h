#pragma once
// The player's templates (the shared player parts, the landing dust and one character template per
// animal) and the run's scene piece.
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/world.h"

namespace hopper::content {

// Reads assets/data/player.json and builds "particleJump", "player" and one template per character
// of the profile's list (named as the list says, "character_chicken" ...). False with a message
// naming the file and the field on bad data.
bool BuildPlayerTemplates(std::string* error);
// Checks the text of a player data file (the models it names must be loaded); `source` names it.
bool ParsePlayerData(const std::string& text, const std::string& source, std::string* error);

// The character templates in the order of the character list (empty before BuildPlayerTemplates).
const std::vector<engine::Prefab>& CharacterTemplates();

// The run's first objects: the spawn point, the game manager, which clones the character, and the
// ghosts raced beside it.
// Add it to the game scene before the board and the camera: they look the player up.
void AddRun(engine::World& world);

// The spawn point: the middle cell of the board's first row, where the safe path starts.
glm::vec3 SpawnPoint(int boardRow);

}  // namespace hopper::content
