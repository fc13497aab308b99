/*
 * Keeps the quit permission and the quit request as two flags in the current context.
 */
#include "engine/application.h"

#include "engine/context.h"

namespace engine {
namespace {
struct State {
    bool canQuit = false;
    bool quitRequested = false;
};
State& state() {
    return Context::Current().Get<State>();
}
}  // namespace

void Application::SetCanQuit(bool can) {
    state().canQuit = can;
}
bool Application::CanQuit() {
    return state().canQuit;
}
void Application::Quit() {
    // A request made without permission is dropped, not remembered: granting permission later does
    // not revive it.
    if (state().canQuit) state().quitRequested = true;
}
bool Application::QuitRequested() {
    return state().quitRequested;
}

}  // namespace engine
