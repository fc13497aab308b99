#include "content/game.h"

#include "content/player_content.h"
#include "content/world_content.h"

namespace hopper {

void RegisterScenes(engine::World& world) {
    for (const char* name : {kSceneMenu, kSceneSpin, kSceneSettings, kSceneOldMenu})
        world.RegisterScene(name, [](engine::World&) {});
    world.RegisterScene(kSceneGame, [](engine::World& w) {
        // App-wide managers first, then the game manager (it clones the character), then the rest.
        content::AddRun(w);
        content::AddBoard(w);
    });
}

}  // namespace hopper
