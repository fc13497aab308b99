#pragma once
// The hazards' templates (the five trap tiles and the eagle) and what they add to
// the board's pickups, vehicles and bird; and where the trap tiles go on the board.
#include <string>
#include <vector>

#include "engine/game_object.h"

namespace hopper {
class BoardManager;
}

namespace hopper::content {

inline constexpr const char* kTrapSpike = "TrapSpike";
inline constexpr const char* kTrapMud = "TrapMud";
inline constexpr const char* kTrapTnt = "TrapTnt";
inline constexpr const char* kTrapLava = "TrapLava";
inline constexpr const char* kTrapInverse = "TrapInverse";
inline constexpr const char* kEagle = "eagle";  // the profile's prefabEagle
// Inside a trap tile: the object with the trap's tag, box and controller, 0.05 below the ground.
inline constexpr const char* kTrapPart = "Trap";

struct HazardData {
    float minSpikeMovingTime = 0.1f;
    float maxSpikeMovingTime = 0.1f;
    float mudMovingSpeed = 1.5f;
    float tntTimeExplode = 1.0f;
    float enemyTimeToMove = 1.0f;
    float tweetChance = 0.4f;
    float eagleSpeed = 5.0f;
    int treeCopies = 1;
    struct Slot {
        std::string name;
        float priority = 0.0f;  // chance that keeps it in the obstacle draw
    };
    std::vector<Slot> obstacleSlot;  // trap tiles among the static obstacles (the safe path may carry them)
    std::vector<std::string> treeSlot;  // trap tiles among the trees (never on the safe path)
};

// Reads the hazards' data (assets/data/hazards.json) from text; false with a message naming the
// file and the field. Template names are checked against the registry, and a trap that kills at
// once is refused among the obstacles.
bool ParseHazardData(const std::string& text, const std::string& file, HazardData& out, std::string* error);

// Builds the templates above, equips the world's pickups, vehicles and bird, and adds the obstacle
// slot's tiles to the default board preset. Runs after the world's templates. False with a message
// naming the file and the field.
bool BuildHazardTemplates(std::string* error);
const HazardData& Hazards();

// Puts the tree slot's tiles among the board's trees and gives it the spike-hit effect (the motion's).
void AddHazardsToBoard(BoardManager& board);

}  // namespace hopper::content
