#include "content/game.h"

#include "content/player_content.h"
#include "content/profile_content.h"
#include "content/services_content.h"

namespace hopper {

namespace {
// The app-wide managers, in every scene: the profile first (it opens the secure store), then the
// services. Copies made by a later load remove themselves.
void AddAppWide(engine::World& w) {
    content::AddProfile(w);
    content::AddServices(w);
}
}  // namespace

void RegisterScenes(engine::World& world) {
    for (const char* name : {kSceneSpin, kSceneSettings, kSceneOldMenu})
        world.RegisterScene(name, [](engine::World& w) { AddAppWide(w); });
    world.RegisterScene(kSceneMenu, [](engine::World& w) {
        AddAppWide(w);
        content::AddSpinTimer(w);  // the menu shows the spin tokens
    });
    // A run: the game manager first (it clones the character), then the board and the camera.
    world.RegisterScene(kSceneGame, [](engine::World& w) {
        AddAppWide(w);
        content::AddRun(w);
    });
}

}  // namespace hopper
