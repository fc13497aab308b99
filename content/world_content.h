#pragma once
// The board's templates (every land kind, the pickups, the bird, the vehicles) and the board
// manager's place in the game scene.
#include <string>

#include "engine/world.h"

namespace hopper::content {

// Template names.
inline constexpr const char* kLandSafeA = "LandSafeA";
inline constexpr const char* kLandSafeB = "LandSafeB";
inline constexpr const char* kLandSafeC = "LandSafeC";
inline constexpr const char* kLandSlippyLeft = "LandSlippyLeft";
inline constexpr const char* kLandSlippyRight = "LandSlippyRight";
inline constexpr const char* kLandRoadLeft = "LandRoadLeft";
inline constexpr const char* kLandRoadRight = "LandRoadRight";
inline constexpr const char* kTreePine = "TreePine";
inline constexpr const char* kTreeRound = "TreeRound";
inline constexpr const char* kTreeBlock = "TreeBlock";
inline constexpr const char* kObstacleRock = "ObstacleRock";
inline constexpr const char* kObstacleCrate = "ObstacleCrate";
inline constexpr const char* kCoin = "Coin";
inline constexpr const char* kArmor = "Armor";
inline constexpr const char* kBird = "Bird";
inline constexpr const char* kEnemyCar = "EnemyCar";
inline constexpr const char* kEnemyTruck = "EnemyTruck";
inline constexpr const char* kEnemyBus = "EnemyBus";

// Builds the templates above and loads the board's data (assets/data/board_preset.json, the
// default preset, and assets/data/board_scene.json). False with a message naming file and field.
bool BuildWorldTemplates(std::string* error);

// The scene's board manager with its templates and the scene's row width and initial length.
void AddBoard(engine::World& world);

// The scene values read from assets/data/board_scene.json.
struct BoardSceneValues {
    int boardRow = 7;
    int boardLength = 20;
};
const BoardSceneValues& BoardScene();
// Another row width or length for the game scenes that follow (tools, tests).
void SetBoardScene(const BoardSceneValues& values);
bool LoadBoardScene(const std::string& path, BoardSceneValues& out, std::string* error);
// The same for text already in memory; `source` names it in messages.
bool ParseBoardScene(const std::string& text, const std::string& source, BoardSceneValues& out, std::string* error);

}  // namespace hopper::content
