/*
 * Collects finger events between frames and turns them into one phase per entry each time Fill
 * runs. Begin, Move, End and CancelAll edit the entries of fingers_; Fill reads them in order,
 * updates the primary pointer and drops the fingers whose lift it has reported.
 */
#include "engine/touch_tracker.h"

#include <algorithm>

namespace engine {

// Ended entries are skipped because they stay listed until Fill has shown them; the same id can go
// down again meanwhile, and its events must reach the newer entry.
TouchTracker::Finger* TouchTracker::Find(int id) {
    for (Finger& f : fingers_)
        if (f.id == id && !f.ended) return &f;
    return nullptr;
}

void TouchTracker::Begin(int fingerId, glm::vec2 position) {
    if (Finger* f = Find(fingerId)) {
        // The device lost the finger's end: treat it as lifted and down again.
        f->ended = true;
        f->canceled = true;
    }
    fingers_.push_back({fingerId, position});
}

void TouchTracker::Move(int fingerId, glm::vec2 position) {
    if (Finger* f = Find(fingerId)) {
        f->position = position;
        f->moved = true;
    }
}

void TouchTracker::End(int fingerId, glm::vec2 position, bool canceled) {
    if (Finger* f = Find(fingerId)) {
        f->position = position;
        f->ended = true;
        f->canceled = canceled;
    }
}

void TouchTracker::CancelAll() {
    for (Finger& f : fingers_)
        if (!f.ended) f.ended = f.canceled = true;
}

void TouchTracker::Fill(InputFrame& out) {
    out.touches.clear();
    out.pointerDown = out.pointerHeld = out.pointerUp = false;
    std::vector<int> lifted;
    for (Finger& f : fingers_) {
        TouchPhase phase;
        // Tested before ended, so a quick tap keeps its lift for the next Fill. Clearing moved
        // avoids a later Moved for a position this touch already carries.
        if (!f.shownBegan) {
            phase = TouchPhase::Began;
            f.shownBegan = true;
            f.moved = false;
        } else if (f.ended) {
            phase = f.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
            lifted.push_back(f.id);
        } else if (f.moved) {
            phase = TouchPhase::Moved;
            f.moved = false;
        } else {
            phase = TouchPhase::Stationary;
        }
        out.touches.push_back({f.id, f.position, phase});

        // primary_ is freed after the loop, so a finger that begins in the frame the primary lifts
        // does not take over.
        if (primary_ < 0 && phase == TouchPhase::Began) primary_ = f.id;
        if (f.id == primary_) {
            lastPrimary_ = f.position;
            out.pointerDown = phase == TouchPhase::Began;
            out.pointerUp = phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
            out.pointerHeld = !out.pointerUp;
        }
    }
    // Set outside the loop, so the pointer keeps its last place while no finger is down.
    out.pointerPosition = lastPrimary_;
    // A finger leaves the list once its end has been shown.
    bool primaryLifted = false;
    fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(),
                                  [&](const Finger& f) {
                                      bool gone =
                                          f.ended && f.shownBegan &&
                                          std::find(lifted.begin(), lifted.end(), f.id) != lifted.end();
                                      if (gone && f.id == primary_) primaryLifted = true;
                                      return gone;
                                  }),
                   fingers_.end());
    if (primaryLifted) primary_ = -1;
}

}  // namespace engine
