#include "content/game.h"

#include "content/world_content.h"

namespace hopper {

void RegisterScenes(engine::World& world) {
    for (const char* name : {kSceneMenu, kSceneSpin, kSceneSettings, kSceneOldMenu})
        world.RegisterScene(name, [](engine::World&) {});
    world.RegisterScene(kSceneGame, [](engine::World& w) {
        // App-wide managers first, then the game manager, then the rest of the run.
        content::AddBoard(w);
    });
}

}  // namespace hopper
