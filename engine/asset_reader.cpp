#include "engine/asset_reader.h"

#ifndef HOPPER_ASSET_DIR
#define HOPPER_ASSET_DIR "assets"
#endif

namespace engine {
namespace {
struct State {
    Assets::Reader reader;
    std::string dir = HOPPER_ASSET_DIR;
};
State& state() {
    static State s;
    return s;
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

Result<std::string> Assets::ReadText(std::string_view relative) { return ReadFile(PathOf(relative)); }

Result<std::string> Assets::ReadFile(const std::string& path) {
    if (!state().reader) return Error{path + ": no asset reader installed"};
    return state().reader(path);
}

}  // namespace engine
