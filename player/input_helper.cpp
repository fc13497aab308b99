#include "player/input_helper.h"

namespace hopper {

std::vector<engine::Touch> InputHelper::GetTouches() {
    std::vector<engine::Touch> touches;
    for (const engine::Touch& t : engine::Input::touches()) touches.push_back(t);
    return touches;
}

}  // namespace hopper
