/*
 * Validates and installs the service configuration at start-up, then, separately for each world,
 * creates the sound, ad and game-service manager objects.
 */
#include "content/services_content.h"

#include "engine/audio_source.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"
#include "services/services_config.h"
#include "services/sound_manager.h"

namespace hopper::content {

bool BuildServicesTemplates(std::string* error) {
    auto config = LoadServicesConfig();
    if (!config.ok()) {
        if (error) *error = config.error();
        return false;
    }
    // Reached only after a successful load, so on failure this function installs nothing and just
    // passes the loader's message on.
    InstallServicesConfig(std::move(config).value());
    return true;
}

void AddServices(engine::World& world) {
    engine::GameObject& sound = world.CreateGameObject("SoundManager");
    sound.AddComponent<engine::AudioSource>();
    sound.AddComponent<SoundManager>();  // clips come from the sound bank at start

    world.CreateGameObject("AdManager").AddComponent<AdManager>();

    // One record per achievement key, named as the mystery boxes name their achievements.
    auto& services = world.CreateGameObject("GooglePlayManager").AddComponent<GooglePlayManager>();
    // A manager no longer alive after being added is a discarded duplicate and gets no records; a
    // list that already has entries is kept, so keys are not doubled. Each key becomes the
    // record's name and both values of its AchievementID.
    if (services.alive() && services.achievements.empty())
        for (std::string_view key : AchievementKeys())
            services.achievements.emplace_back(std::string(key),
                                               AchievementID{std::string(key), std::string(key)});
}

}  // namespace hopper::content
