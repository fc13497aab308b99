#pragma once
// Turns a device's finger events, which arrive whenever the fingers move, into the touches of each
// frame: every finger on the screen, one phase a frame. A tap that begins and lifts between two
// frames still shows as Began in one frame and Ended in the next, so no hop is lost to a quick
// finger. The first finger down is the primary pointer (the one widgets are clicked with).
#include <glm/vec2.hpp>
#include <vector>

#include "engine/input.h"

namespace engine {

class TouchTracker {
public:
    // Positions in framebuffer pixels, origin bottom-left. An unknown finger's Move or End is
    // ignored; a Begin for a finger already down starts it anew.
    void Begin(int fingerId, glm::vec2 position);
    void Move(int fingerId, glm::vec2 position);
    void End(int fingerId, glm::vec2 position, bool canceled = false);
    // Every finger lifts (the page lost focus): each shows Canceled in the next frame.
    void CancelAll();

    // This frame's touches and primary pointer into `f` (other fields are left alone).
    void Fill(InputFrame& f);
    bool empty() const { return fingers_.empty(); }

private:
    struct Finger {
        int id = 0;
        glm::vec2 position{0.0f};
        bool shownBegan = false;
        bool moved = false;
        bool ended = false;
        bool canceled = false;
    };
    Finger* Find(int id);

    std::vector<Finger> fingers_;  // in the order they went down
    int primary_ = -1;             // finger id of the primary pointer, -1 when none
    glm::vec2 lastPrimary_{0.0f};
};

}  // namespace engine
