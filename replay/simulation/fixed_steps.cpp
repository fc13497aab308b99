#include "replay/simulation/fixed_steps.h"

#include <algorithm>

namespace hopper::replay {

namespace {

// What carries over into a later frame: the finger stays down, nothing new happens.
engine::InputFrame Held(engine::InputFrame f) {
    f.pointerDown = f.pointerUp = f.spaceDown = f.escapeDown = false;
    for (engine::Touch& t : f.touches)
        if (t.phase == engine::TouchPhase::Began) t.phase = engine::TouchPhase::Stationary;
    return f;
}

// A display frame that ran no game frame hands its presses on to the next one.
engine::InputFrame Merge(const engine::InputFrame& earlier, engine::InputFrame now) {
    now.pointerDown = now.pointerDown || earlier.pointerDown;
    now.pointerUp = now.pointerUp || earlier.pointerUp;
    now.spaceDown = now.spaceDown || earlier.spaceDown;
    now.escapeDown = now.escapeDown || earlier.escapeDown;
    for (const engine::Touch& t : earlier.touches) {
        if (t.phase != engine::TouchPhase::Began) continue;
        auto same = std::find_if(now.touches.begin(), now.touches.end(),
                                 [&](const engine::Touch& n) { return n.fingerId == t.fingerId; });
        if (same == now.touches.end())
            now.touches.push_back(t);
        else
            *same = t;
    }
    return now;
}

}  // namespace

int FixedSteps::Advance(engine::InputFrame input, double realDeltaSeconds,
                        const std::function<void(engine::InputFrame)>& step) {
    if (havePending_) input = Merge(pending_, std::move(input));
    backlog_ = std::min(backlog_ + std::max(realDeltaSeconds, 0.0), kMaxBacklog);
    int ran = 0;
    while (backlog_ >= kStep) {
        backlog_ -= kStep;
        step(ran == 0 ? input : Held(input));
        ++ran;
    }
    havePending_ = ran == 0;
    if (havePending_) pending_ = std::move(input);
    return ran;
}

}  // namespace hopper::replay
