#include <mutex>

#include "replay/replay.h"

namespace hopper::replay {

Verdict VerifyReplay(const Replay& replay, const VerifyLimits& limits) {
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    Verdict v;
    if (replay.frames > limits.maxFrames) {
        v.reason = "the run claims " + std::to_string(replay.frames) + " frames, more than the " +
                   std::to_string(limits.maxFrames) + " allowed";
        return v;
    }
    v.reason = "verification is not available in this build yet";
    return v;
}

}  // namespace hopper::replay
