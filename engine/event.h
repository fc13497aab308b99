#pragma once
// Class-level events: lists of callbacks added and removed by handle. Raising with no subscriber does
// nothing; a callback may remove itself or another while the event is being raised.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

using EventHandle = uint64_t;

// The handle of a component's own subscription: a copy of the component (a clone) starts without
// one, so it never removes its original's.
struct OwnHandle {
    EventHandle handle = 0;  // 0: none
    OwnHandle() = default;
    OwnHandle(const OwnHandle&) {}
    OwnHandle& operator=(const OwnHandle&) { return *this; }
};

template <class... Args>
class Event {
public:
    using Callback = std::function<void(Args...)>;

    EventHandle Add(Callback cb) {
        EventHandle h = ++next_;
        entries_.push_back({h, std::move(cb)});
        return h;
    }
    void Remove(EventHandle h) {
        for (auto& e : entries_)
            if (e.handle == h) e.handle = 0;
        if (raising_ == 0) Compact();
    }
    void Clear() {
        for (auto& e : entries_) e.handle = 0;
        if (raising_ == 0) Compact();
    }
    bool HasSubscribers() const {
        return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.handle != 0; });
    }
    int Count() const {
        return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.handle != 0; }));
    }

    void Raise(Args... args) {
        if (entries_.empty()) return;
        ++raising_;
        // Callbacks added during the raise wait for the next one.
        size_t n = entries_.size();
        for (size_t i = 0; i < n; ++i) {
            if (entries_[i].handle == 0) continue;
            Callback cb = entries_[i].cb;  // a copy: the callback may remove itself
            cb(args...);
        }
        if (--raising_ == 0) Compact();
    }

private:
    struct Entry {
        EventHandle handle;
        Callback cb;
    };
    void Compact() {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.handle == 0; }),
                       entries_.end());
    }
    std::vector<Entry> entries_;
    EventHandle next_ = 0;
    int raising_ = 0;
};

}  // namespace engine
