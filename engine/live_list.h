#pragma once
// The components of one kind the frame keeps coming back to (canvases, cameras, renderers, colliders),
// kept in creation order as they come and go, so nothing has to search the whole world for them.
// Adding and removing cost O(1) (amortised); a removed component leaves a hole that is swept once
// holes make up half the list.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class Component;

class LiveList {
public:
    LiveList();

    void Add(Component& c);
    void Remove(Component& c);
    bool Contains(const Component& c) const;
    size_t size() const { return items_.size() - holes_; }
    bool empty() const { return size() == 0; }
    // A number that changes with every Add and Remove, and no two lists ever share one.
    uint64_t version() const { return version_; }

    // In creation order. The callback must not add or remove members (copy with Items() to do that).
    template <class T, class F>
    void ForEach(F&& f) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (Component* c = items_[i]) f(*static_cast<T*>(c));
    }
    template <class T>
    std::vector<T*> Items() const {
        std::vector<T*> out;
        out.reserve(size());
        ForEach<T>([&](T& t) { out.push_back(&t); });
        return out;
    }

    // Tests: how many slots the list holds, holes included.
    size_t capacityUsed() const { return items_.size(); }

private:
    void Sweep();
    void Bump();

    std::vector<Component*> items_;
    size_t holes_ = 0;
    uint64_t version_ = 0;
};

}  // namespace engine
