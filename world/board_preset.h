#pragma once
// The board preset: the generator's weights, authored in assets/data/board_preset.json and shared by
// every run (the profile keeps one; scenes without a profile use the default loaded at start-up).
#include <memory>
#include <string>
#include <vector>

#include "engine/game_object.h"

namespace hopper {

// A static obstacle the generator may place, with the chance that keeps it in the draw.
struct Obstacle {
    float priority = 0.0f;  // in [0, 1]
    engine::Prefab prefab = nullptr;
};

struct BoardPreset {
    float safeLandPriority = 0.0f;
    bool slippyLandActive = false;
    float slippyLandPriority = 0.0f;
    bool enemyLandActive = false;
    float enemyLandPriority = 0.0f;
    float treePriority = 0.0f;
    float obstacleStaticPriority = 0.0f;
    std::vector<Obstacle> obstacles;
    float coinPriority = 0.0f;
    float armorPriority = 0.0f;
    float birdPriority = 0.0f;
};

// Reads and validates a preset file. Obstacles name their templates (content/templates.h), so the
// templates must be built first. All or nothing: on any problem the result is empty and *error
// names the file and the field.
std::shared_ptr<const BoardPreset> LoadBoardPreset(const std::string& path, std::string* error);
// The same for text already in memory; `source` names it in messages.
std::shared_ptr<const BoardPreset> ParseBoardPreset(const std::string& text, const std::string& source,
                                                    std::string* error);

// Where the game's own preset lives.
std::string DefaultBoardPresetPath();
// The preset a board uses when no profile provides one: loaded with the world templates, or set by
// tests. Empty until then.
std::shared_ptr<const BoardPreset> DefaultBoardPreset();
void SetDefaultBoardPreset(std::shared_ptr<const BoardPreset> preset);

}  // namespace hopper
