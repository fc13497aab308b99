#include "content/game.h"

namespace hopper {

void RegisterScenes(engine::World& world) {
    for (const char* name : {kSceneMenu, kSceneGame, kSceneSpin, kSceneSettings, kSceneOldMenu})
        world.RegisterScene(name, [](engine::World&) {});
}

}  // namespace hopper
