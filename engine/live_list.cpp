#include "engine/live_list.h"

#include <algorithm>
#include <atomic>

#include "engine/game_object.h"

namespace engine {

namespace {
// A stamp unique in the process, so a cache keyed by it can never take one list for another.
std::atomic<uint64_t> g_versions{0};
}  // namespace

LiveList::LiveList() {
    Bump();
}

void LiveList::Bump() {
    version_ = g_versions.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool LiveList::Contains(const Component& c) const {
    return c.liveSlot_ >= 0 && static_cast<size_t>(c.liveSlot_) < items_.size() && items_[c.liveSlot_] == &c;
}

void LiveList::Add(Component& c) {
    if (Contains(c)) return;
    Bump();
    // Drops trailing holes so that back() below is a real component.
    while (!items_.empty() && !items_.back()) {
        items_.pop_back();
        --holes_;
    }
    // Usually the newest component of all; one enabled again goes back to its place in creation order.
    if (items_.empty() || items_.back()->seq_ < c.seq_) {
        c.liveSlot_ = static_cast<int32_t>(items_.size());
        items_.push_back(&c);
        return;
    }
    // The binary search reads seq_ through every pointer it meets, so no hole may remain.
    Sweep();
    auto at = std::lower_bound(items_.begin(), items_.end(), &c,
                               [](const Component* a, const Component* b) { return a->seq_ < b->seq_; });
    at = items_.insert(at, &c);
    for (auto it = at; it != items_.end(); ++it) (*it)->liveSlot_ = static_cast<int32_t>(it - items_.begin());
}

void LiveList::Remove(Component& c) {
    if (!Contains(c)) return;
    Bump();
    items_[c.liveSlot_] = nullptr;
    c.liveSlot_ = -1;
    ++holes_;
    // With 17 holes, 33 slots are swept (34 > 33) but 34 are not.
    if (holes_ > 16 && holes_ * 2 > items_.size()) Sweep();
}

void LiveList::Sweep() {
    if (holes_ == 0) return;
    items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end());
    holes_ = 0;
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->liveSlot_ = static_cast<int32_t>(i);
}

}  // namespace engine
