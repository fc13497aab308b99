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
}  // namespace

void Input::SetFrame(InputFrame f) { current() = std::move(f); }
const InputFrame& Input::frame() { return current(); }
bool Input::GetKeyDown(KeyCode k) { return k == KeyCode::Escape ? current().escapeDown : current().spaceDown; }

int Screen::width() { return current().screenWidth; }
int Screen::height() { return current().screenHeight; }

bool EventSystem::IsPointerOverGameObject(int pointerId) { return query() ? query()(pointerId) : false; }
void EventSystem::SetQuery(Query q) { query() = std::move(q); }

}  // namespace engine
