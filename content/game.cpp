#include "content/game.h"

#include "content/player_content.h"
#include "content/profile_content.h"
#include "content/world_content.h"

namespace hopper {

void RegisterScenes(engine::World& world) {
    // The profile is app-wide: every scene creates it first and a copy removes itself.
    for (const char* name : {kSceneSpin, kSceneSettings, kSceneOldMenu})
        world.RegisterScene(name, [](engine::World& w) { content::AddProfile(w); });
    world.RegisterScene(kSceneMenu, [](engine::World& w) {
        content::AddProfile(w);
        content::AddSpinTimer(w);  // the menu shows the spin tokens
    });
    world.RegisterScene(kSceneGame, [](engine::World& w) {
        // App-wide managers first, then the game manager (it clones the character), then the rest.
        content::AddProfile(w);
        content::AddRun(w);
        content::AddBoard(w);
    });
}

}  // namespace hopper
