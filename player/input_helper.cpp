#include "player/input_helper.h"

#include <algorithm>

#include "flow/game_manager.h"

namespace hopper {

std::optional<InputHelper::Steer> InputHelper::Steering() {
    GameManager* gm = GameManager::Instance.get();
    if (gm && gm->replaying()) return gm->ReplayedSteer();
    // Phone players hold the phone in both hands: one thumb may still rest on the glass while the
    // other taps. A resting finger is not a tap, so the steering follows the first touch that began
    // this frame, and a frame where none began is a frame without a finger for it (the landing of
    // the last hop goes ahead under a resting thumb).
    const std::vector<engine::Touch> touches = GetTouches();
    const auto began = std::find_if(touches.begin(), touches.end(),
                                    [](const engine::Touch& t) { return t.phase == engine::TouchPhase::Began; });
    if (began == touches.end()) return std::nullopt;
    Steer s;
    s.touch = *began;
    // The default pointer is the first finger down; it only speaks for this tap when it went down now.
    s.overWidget = engine::EventSystem::IsPointerOverGameObject(s.touch.fingerId) ||
                   (engine::Input::GetPointerDown() && engine::EventSystem::IsPointerOverGameObject());
    if (gm) gm->RecordSteer(s);
    return s;
}

std::vector<engine::Touch> InputHelper::GetTouches() {
    std::vector<engine::Touch> touches;
    for (const engine::Touch& t : engine::Input::touches()) touches.push_back(t);
    return touches;
}

}  // namespace hopper
