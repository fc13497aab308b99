#pragma once
// Setting a game up before its first frame: the platform's pieces (crypto, clock, assets, the store
// and the device id), the configuration and every template; then a world with the game's scenes.
// The window, the headless runner, the browser, verification and the score server all start here.
// Everything goes into the current context (the game's world's, made first); the platform and the
// built data are shared with every world made later inside it.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace engine {
class World;
}

namespace hopper::replay {

// Installs the platform (crypto, clock, assets, store and device id in `dataDir`), checks the
// configuration and builds every template. False, with one line on `err`, when the game cannot start.
// The assets come from `assetsDir` when given, else from the folder already set (a test, the
// browser's preloaded files), else from beside the executable.
bool SetUpGame(const std::string& dataDir, std::ostream& err,
               const std::optional<std::string>& assetsDir = std::nullopt);
// The same with the store and the device id attached by `attachStore` (the browser keeps them in
// its own storage).
bool SetUpGameWith(const std::function<void()>& attachStore, std::ostream& err,
                   const std::optional<std::string>& assetsDir = std::nullopt);
// The same for runs that never touch a data folder (played-back and verified runs): the profile is a
// fresh one in memory.
bool SetUpGameInMemory(std::ostream& err, const std::optional<std::string>& assetsDir = std::nullopt);
// What a new game made inside a context that was set up has of its own: the player's store and
// device id (attached by `attachStore`) and the house clients of the two outside services.
void SetUpPlayer(const std::function<void()>& attachStore);
// The same with a fresh, empty profile in memory: a new player on a new device.
void UseFreshProfileInMemory();
// Registers the scenes and hooks the UI and the store's flush into a world.
void SetUpWorld(engine::World& world);
// The same without the UI (no clicks, no layout): a verified run, which no one watches or taps.
void SetUpWorldWithoutUi(engine::World& world);

}  // namespace hopper::replay
