#include "content/game.h"

#include "content/player_content.h"
#include "content/services_content.h"

namespace hopper {

void RegisterScenes(engine::World& world) {
    // The app-wide managers first in every scene; copies made by a later load remove themselves.
    for (const char* name : {kSceneMenu, kSceneSpin, kSceneSettings, kSceneOldMenu})
        world.RegisterScene(name, [](engine::World& w) { content::AddServices(w); });
    // A run: the game manager first (it clones the character), then the board and the camera.
    world.RegisterScene(kSceneGame, [](engine::World& w) {
        content::AddServices(w);
        content::AddRun(w);
    });
}

}  // namespace hopper
