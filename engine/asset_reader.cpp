#include "engine/asset_reader.h"

#include "engine/context.h"

namespace engine {
namespace {
// The platform's reader and the game's folder, shared with every world made inside the context.
struct State {
    static constexpr bool kSharedWithNewWorlds = true;
    Assets::Reader reader;
#ifdef HOPPER_ASSET_DIR
    std::string dir = HOPPER_ASSET_DIR;  // a build that names its folder (the browser's programs)
#else
    std::string dir;  // set by the platform, which knows where the game is installed
#endif
};
State& state() {
    return Context::Current().Get<State>();
}
}  // namespace

void Assets::SetReader(Reader reader) {
    state().reader = std::move(reader);
}
void Assets::SetDir(std::string dir) {
    state().dir = std::move(dir);
}
const std::string& Assets::Dir() {
    return state().dir;
}
std::string Assets::PathOf(std::string_view relative) {
    return state().dir + "/" + std::string(relative);
}

Result<std::string> Assets::ReadText(std::string_view relative) {
    return ReadFile(PathOf(relative));
}

Result<std::string> Assets::ReadFile(const std::string& path) {
    if (!state().reader) return Error{path + ": no asset reader installed"};
    return state().reader(path);
}

}  // namespace engine
