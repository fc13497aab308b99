#include "content/game.h"

#include "content/player_content.h"
#include "content/profile_content.h"
#include "content/services_content.h"
#include "content/world_content.h"

namespace hopper {

namespace {
// The app-wide managers, first in every scene; copies made by a later load remove themselves.
void AddAppManagers(engine::World& w) {
    content::AddProfile(w);
    content::AddServices(w);
}
}  // namespace

void RegisterScenes(engine::World& world) {
    for (const char* name : {kSceneSpin, kSceneSettings, kSceneOldMenu}) world.RegisterScene(name, AddAppManagers);
    world.RegisterScene(kSceneMenu, [](engine::World& w) {
        AddAppManagers(w);
        content::AddSpinTimer(w);  // the menu shows the spin tokens
    });
    // A run: then the game manager (it clones the character), then the board and the camera.
    world.RegisterScene(kSceneGame, [](engine::World& w) {
        AddAppManagers(w);
        content::AddRun(w);
        content::AddBoard(w);
    });
}

}  // namespace hopper
