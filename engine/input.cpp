/*
 * Answers input, screen and widget queries from one state in the current context. SetFrame
 * replaces the whole snapshot, so a key-down flag stays true until the next SetFrame.
 */
#include "engine/input.h"

#include "engine/context.h"

namespace engine {
namespace {
// This frame's input and the UI's two hooks, one set per game.
struct State {
    InputFrame frame;
    EventSystem::Query query;
    EventSystem::Locator locator;
};

State& state() {
    return Context::Current().Get<State>();
}
InputFrame& current() {
    return state().frame;
}
EventSystem::Query& query() {
    return state().query;
}
EventSystem::Locator& locator() {
    return state().locator;
}
}  // namespace

void Input::SetFrame(InputFrame f) { current() = std::move(f); }
const InputFrame& Input::frame() { return current(); }
// Every key other than Escape reads the space flag, so a new KeyCode needs its own case here.
bool Input::GetKeyDown(KeyCode k) { return k == KeyCode::Escape ? current().escapeDown : current().spaceDown; }

int Screen::width() { return current().screenWidth; }
int Screen::height() { return current().screenHeight; }

// Without a query hook, no pointer counts as over a widget.
bool EventSystem::IsPointerOverGameObject(int pointerId) { return query() ? query()(pointerId) : false; }
void EventSystem::SetQuery(Query q) { query() = std::move(q); }
std::optional<glm::vec2> EventSystem::LocateWidget(const std::string& n) {
    return locator() ? locator()(n) : std::nullopt;
}
void EventSystem::SetLocator(Locator l) { locator() = std::move(l); }

}  // namespace engine
