#include "content/game.h"

#include "content/profile_content.h"

namespace hopper {

void RegisterScenes(engine::World& world) {
    // The profile is app-wide: every scene creates it first and a copy removes itself.
    for (const char* name : {kSceneGame, kSceneSpin, kSceneSettings, kSceneOldMenu})
        world.RegisterScene(name, [](engine::World& w) { content::AddProfile(w); });
    world.RegisterScene(kSceneMenu, [](engine::World& w) {
        content::AddProfile(w);
        content::AddSpinTimer(w);  // the menu shows the spin tokens
    });
}

}  // namespace hopper
