#pragma once
// The game's scenes, registered by name with the world.
#include "engine/world.h"

namespace hopper {

// The five scene names every build has.
inline constexpr const char* kSceneMenu = "InMenuV2";
inline constexpr const char* kSceneGame = "InGame";
inline constexpr const char* kSceneSpin = "InSpin";
inline constexpr const char* kSceneSettings = "InSetting";
inline constexpr const char* kSceneOldMenu = "InMenu";
// The character screen, reached from the older menu.
inline constexpr const char* kSceneCharacter = "InCharacter";

void RegisterScenes(engine::World& world);

}  // namespace hopper
