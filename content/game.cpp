#include "content/game.h"

#include "content/camera_content.h"
#include "content/player_content.h"
#include "content/profile_content.h"
#include "content/services_content.h"
#include "content/world_content.h"

namespace hopper {

void RegisterScenes(engine::World& world) {
    // The app-wide managers first in every scene (the profile before the others: it opens the
    // secure store); copies made by a later load remove themselves.
    auto managers = [](engine::World& w) {
        content::AddProfile(w);
        content::AddServices(w);
    };
    for (const char* name : {kSceneSpin, kSceneSettings, kSceneOldMenu}) world.RegisterScene(name, managers);
    world.RegisterScene(kSceneMenu, [managers](engine::World& w) {
        managers(w);
        content::AddSpinTimer(w);  // the menu shows the spin tokens
    });
    // A run: the game manager first (it clones the character), then the board and the camera.
    world.RegisterScene(kSceneGame, [managers](engine::World& w) {
        managers(w);
        content::AddRun(w);
        content::AddBoard(w);
        content::AddCameraRig(w, content::SpawnPoint(7));
    });
}

}  // namespace hopper
