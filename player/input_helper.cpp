/*
 * Chooses the touch that steers the player, from the record during a replay and otherwise from the
 * first live touch.
 */
#include "player/input_helper.h"

#include "flow/game_manager.h"

namespace hopper {

std::optional<InputHelper::Steer> InputHelper::Steering() {
    GameManager* gm = GameManager::Instance.get();
    // Returns before the real touches are read, so a finger on the screen cannot disturb a replay.
    if (gm && gm->replaying()) return gm->ReplayedSteer();
    const auto& touches = engine::Input::touches();
    if (touches.empty()) return std::nullopt;
    Steer s;
    s.touch = touches.front();
    s.overWidget = engine::EventSystem::IsPointerOverGameObject() ||
                   engine::EventSystem::IsPointerOverGameObject(s.touch.fingerId);
    if (gm) gm->RecordSteer(s);
    return s;
}

std::vector<engine::Touch> InputHelper::GetTouches() {
    std::vector<engine::Touch> touches;
    for (const engine::Touch& t : engine::Input::touches()) touches.push_back(t);
    return touches;
}

}  // namespace hopper
