#include "replay/simulation/game_setup.h"

#include <chrono>
#include <ostream>

#include "content/game.h"
#include "content/templates.h"
#include "engine/asset_reader.h"
#include "engine/device_id.h"
#include "engine/prefs.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "flow/watching.h"
#include "platform/asset_location.h"
#include "platform/file_assets.h"
#include "platform/file_device_id.h"
#include "platform/file_prefs_storage.h"
#include "platform/system_clock.h"
// The desktop build ciphers with OpenSSL; the node build of the runner with the bundled library.
#ifndef __EMSCRIPTEN__
#include "platform/openssl_crypto.h"
#else
#include "platform/web/forge_crypto.h"
#endif
#include "profile/cipher_config.h"
#include "services/local_ad_service.h"
#include "services/local_game_services.h"

namespace hopper::replay {

namespace {
// A fixed id for runs that never touch the player's data folder.
constexpr const char* kReplayDeviceId = "00000000000000000000000000000000";
}  // namespace

void SetUpPlayer(const std::function<void()>& attachStore) {
    attachStore();
    // The services keep their own state (signed in, answers due): a new client for a new profile.
    InstallLocalAdService();
    InstallLocalGameServices();
}

void UseFreshProfileInMemory() {
    SetUpPlayer([] {
        engine::DeviceId::Set(kReplayDeviceId);
        engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>());
    });
}

bool SetUpGameInMemory(std::ostream& err, const std::optional<std::string>& assetsDir) {
    auto inMemory = [] {
        engine::DeviceId::Set(kReplayDeviceId);
        engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>());
    };
    return SetUpGameWith(inMemory, err, assetsDir);
}

bool SetUpGame(const std::string& dataDir, std::ostream& err, const std::optional<std::string>& assetsDir) {
    return SetUpGameWith(
        [&dataDir] {
            platform::InstallFileDeviceId(dataDir);
            platform::AttachFilePrefs(dataDir);
            // A replaced id hides what was stored under the old one: the player hears of it on the menu.
            if (platform::DeviceIdWasReplaced() && !engine::PlayerPrefs::Entries().empty())
                engine::PlayerPrefs::ReportUnreadable();
        },
        err, assetsDir);
}

bool SetUpGameWith(const std::function<void()>& attachStore, std::ostream& err,
                   const std::optional<std::string>& assetsDir) {
    // The platform first: crypto, assets, the store and the device id, before any profile reads.
#ifndef __EMSCRIPTEN__
    platform::InstallOpenSslCrypto();
#else
    platform::InstallForgeCrypto();
#endif
    platform::InstallSystemClock();  // the spin tokens count the local wall clock
    platform::InstallFileAssets();
    // A folder named on the command line, else the one found beside the game (or set by a test).
    const std::optional<std::string> chosen = assetsDir ? assetsDir
                                              : engine::Assets::Dir().empty()
                                                  ? std::nullopt
                                                  : std::optional(engine::Assets::Dir());
    auto assets = platform::LocateAssets(chosen);
    if (!assets) {
        err << assets.error() << "\n";
        return false;
    }
    engine::Assets::SetDir(*assets);
    if (auto cfg = LoadCipherConfig(); !cfg.ok()) {
        err << cfg.error() << "\n";
        return false;
    }
    attachStore();
    std::string terr;
    if (!content::BuildAllTemplates(&terr)) {
        err << terr << "\n";
        return false;
    }
    // The house clients of the two outside services, configured by the templates' data.
    InstallLocalAdService();
    InstallLocalGameServices();
    return true;
}

void SetUpWorldWithoutUi(engine::World& world) {
    engine::World::SetCurrent(&world);
    RegisterScenes(world);
    // A watched run's store is switched in and out between scenes, when neither scene's objects live.
    world.sceneChanging.Add([](const std::string& next) { Watching::SceneChanging(next); });
    // Saving happens at the end of the frame that changed something; making it durable waits a few
    // seconds, or for the next scene. A failed save logs itself once, keeps the changes and retries
    // at the next frame.
    world.sceneLoaded.Add([](const std::string&) { engine::PlayerPrefs::RequestSync(); });
    world.endOfFrame.Add([] {
        double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        (void)engine::PlayerPrefs::EndOfFrame(now);
    });
}

void SetUpWorld(engine::World& world) {
    SetUpWorldWithoutUi(world);
    engine::ui::UISystem::Install(world);
}

}  // namespace hopper::replay
