/*
 * Keeps two process-wide flags: whether the app may end, and whether it was asked to.
 */
#include "engine/application.h"

namespace engine {
namespace {
bool canQuit = false;
bool quitRequested = false;
}  // namespace

void Application::SetCanQuit(bool can) {
    canQuit = can;
}
bool Application::CanQuit() {
    return canQuit;
}
void Application::Quit() {
    // A request made before quitting is allowed is dropped, not remembered.
    if (canQuit) quitRequested = true;
}
bool Application::QuitRequested() {
    return quitRequested;
}
void Application::ResetForTests() {
    canQuit = false;
    quitRequested = false;
}

}  // namespace engine
