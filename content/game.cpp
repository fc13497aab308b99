#include "content/game.h"

#include "content/player_content.h"

namespace hopper {

void RegisterScenes(engine::World& world) {
    for (const char* name : {kSceneMenu, kSceneSpin, kSceneSettings, kSceneOldMenu})
        world.RegisterScene(name, [](engine::World&) {});
    // A run: the game manager first (it clones the character), then the board and the camera.
    world.RegisterScene(kSceneGame, [](engine::World& w) { content::AddRun(w); });
}

}  // namespace hopper
