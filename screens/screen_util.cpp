/*
 * Carries out the actions the screens share by passing them to the app-wide sound, profile, event
 * and scene services. Without a sound manager a click is silent.
 */
#include "screens/screen_util.h"

#include "engine/application.h"
#include "engine/event_log.h"
#include "engine/world.h"
#include "profile/character.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"
#include "services/sound_manager.h"

namespace hopper::screens {

void ClickSound(float maxVolumeScale) {
    if (auto* sm = SoundManager::Instance.get()) sm->PlaySound(sm->button, true, maxVolumeScale);
}

void StoreSelectedCharacter(const Character& info) {
    GlobalManager* profile = GlobalManager::Instance.get();
    // Without a profile nothing is stored and no event is sent.
    if (!profile) return;
    // The live index and the stored one change together, so they agree after a restart.
    profile->currentCharacterIndex = info.characterSequenceNumber;
    Crypto::SetInt(Helper::Const::KEY_CHARACTER_SELECTED(), info.characterSequenceNumber);
    engine::EventLog::Emit("select", {{"index", info.characterSequenceNumber}, {"name", info.characterName}});
}

void SayGoodbye(const std::string& menuScene) {
    ClickSound();
    if (engine::Application::CanQuit()) {
        // Emitted before Quit, while the app is still running.
        engine::EventLog::Emit("quit", {});
        engine::Application::Quit();
    } else {
        engine::SceneManager::LoadScene(menuScene);
    }
}

}  // namespace hopper::screens
