#include "content/game.h"

#include "content/motion/motion_content.h"

namespace hopper {

void RegisterScenes(engine::World& world) {
    for (const char* name : {kSceneMenu, kSceneSpin, kSceneSettings, kSceneOldMenu})
        world.RegisterScene(name, [](engine::World&) {});
    // A run: the sea around the strip comes after everything else of the scene.
    world.RegisterScene(kSceneGame, [](engine::World& w) { content::AddSea(w); });
}

}  // namespace hopper
