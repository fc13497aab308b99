#include "content/game.h"

#include "content/camera_content.h"
#include "content/player_content.h"
#include "content/profile_content.h"
#include "content/screens_content.h"
#include "content/services_content.h"
#include "content/world_content.h"

namespace hopper {

namespace {
// The app-wide managers, first in every scene (the profile before the others: it opens the secure
// store); copies made by a later load remove themselves. The services' overlays are app-wide too:
// an ad may still be showing when the scene changes.
void AddAppManagers(engine::World& w) {
    content::AddProfile(w);
    content::AddServices(w);
    content::AddServiceOverlays(w);
}
}  // namespace

void RegisterScenes(engine::World& world) {
    world.RegisterScene(kSceneMenu, [](engine::World& w) {
        AddAppManagers(w);
        content::AddSpinTimer(w);  // the menu shows the spin tokens
        content::AddMenuV2(w);
    });
    // A run: the game manager first (it clones the character), then the board and the camera, which
    // centres on the spawn of a board of whatever width the scene data gives.
    world.RegisterScene(kSceneGame, [](engine::World& w) {
        AddAppManagers(w);
        content::AddRun(w);
        content::AddBoard(w);
        content::AddCameraRig(w, content::SpawnPoint(content::BoardScene().boardRow));
        content::AddHud(w);
    });
    world.RegisterScene(kSceneSpin, [](engine::World& w) {
        AddAppManagers(w);
        content::AddSpinTimer(w);  // a turn spends a token
        content::AddSpin(w);
    });
    world.RegisterScene(kSceneSettings, [](engine::World& w) {
        AddAppManagers(w);
        content::AddSettings(w);
    });
    world.RegisterScene(kSceneOldMenu, [](engine::World& w) {
        AddAppManagers(w);
        content::AddSpinTimer(w);
        content::AddMenu(w);
    });
    world.RegisterScene(kSceneCharacter, [](engine::World& w) {
        AddAppManagers(w);
        content::AddCharacterScreen(w);
    });
}

}  // namespace hopper
