#pragma once
// A checkable reference to a scene object or component. It reads as empty once its target has been
// destroyed, so a component can hold on to another across frames and ask "does it still exist?".
#include <cstddef>
#include <memory>

namespace engine {

struct LifeToken {
    bool alive = true;
};

namespace detail {
// Every object and component gets a token, and a world that goes frees thousands at once: their
// blocks are kept for use again (engine/small_blocks.h), in every build.
void* TakeTokenBlock(std::size_t bytes);
void GiveTokenBlock(void* p, std::size_t bytes) noexcept;

template <class T>
struct TokenAllocator {
    using value_type = T;
    TokenAllocator() = default;
    template <class U>
    TokenAllocator(const TokenAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(TakeTokenBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { GiveTokenBlock(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const TokenAllocator<U>&) const {
        return true;
    }
};
}  // namespace detail

inline std::shared_ptr<LifeToken> NewLifeToken() {
    return std::allocate_shared<LifeToken>(detail::TokenAllocator<LifeToken>{});
}

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p, std::shared_ptr<LifeToken> life) : ptr_(p), life_(std::move(life)) {
        if (!ptr_) life_.reset();
    }
    template <class U>
    Ref(const Ref<U>& o) : ptr_(o.raw()), life_(o.token()) {}

    T* get() const { return (ptr_ && life_ && life_->alive) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }

    T* raw() const { return ptr_; }
    const std::shared_ptr<LifeToken>& token() const { return life_; }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<LifeToken> life_;
};

}  // namespace engine
