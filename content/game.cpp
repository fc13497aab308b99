#include "content/game.h"

#include "content/services_content.h"

namespace hopper {

void RegisterScenes(engine::World& world) {
    // The app-wide managers first in every scene; copies made by a later load remove themselves.
    for (const char* name : {kSceneMenu, kSceneGame, kSceneSpin, kSceneSettings, kSceneOldMenu})
        world.RegisterScene(name, [](engine::World& w) { content::AddServices(w); });
}

}  // namespace hopper
