/*
 * Holds the current input frame and two user-interface callbacks in function-local statics that
 * the static methods read and replace. SetFrame replaces the whole frame, so a Touch reference
 * must not be kept past it.
 */
#include "engine/input.h"

namespace engine {
namespace {
InputFrame& current() {
    static InputFrame f;
    return f;
}
EventSystem::Query& query() {
    static EventSystem::Query q;
    return q;
}
EventSystem::Locator& locator() {
    static EventSystem::Locator l;
    return l;
}
}  // namespace

void Input::SetFrame(InputFrame f) { current() = std::move(f); }
const InputFrame& Input::frame() { return current(); }
// Whatever is not Escape reads as Space, so a new KeyCode needs its own branch here.
bool Input::GetKeyDown(KeyCode k) { return k == KeyCode::Escape ? current().escapeDown : current().spaceDown; }

int Screen::width() { return current().screenWidth; }
int Screen::height() { return current().screenHeight; }

bool EventSystem::IsPointerOverGameObject(int pointerId) { return query() ? query()(pointerId) : false; }
void EventSystem::SetQuery(Query q) { query() = std::move(q); }
std::optional<glm::vec2> EventSystem::LocateWidget(const std::string& n) {
    // With no locator installed the answer is empty, just as for a widget that is not found.
    return locator() ? locator()(n) : std::nullopt;
}
void EventSystem::SetLocator(Locator l) { locator() = std::move(l); }

}  // namespace engine
