#pragma once
// Class-level names that live in the current context: `GameManager::Instance`, `OnUpdateScore` and
// the like read and write the current game's own, never the process's. Each holds nothing but its
// slot number, so game code keeps its class-level names and two games on two threads keep apart.
#include <cstddef>
#include <type_traits>
#include <utility>

#include "engine/context.h"
#include "engine/event.h"
#include "engine/ref.h"

namespace engine {

// The one object of a class that a game has (a manager): empty until it sets itself.
template <class T>
class InstanceRef {
public:
    InstanceRef() : slot_(detail::NewSlot()) {}
    InstanceRef(const InstanceRef&) = delete;
    InstanceRef& operator=(const InstanceRef&) = delete;

    T* get() const { return ref().get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    InstanceRef& operator=(Ref<T> r) {
        ref() = std::move(r);
        return *this;
    }
    InstanceRef& operator=(std::nullptr_t) {
        ref().reset();
        return *this;
    }
    void reset() { ref().reset(); }
    // The current game's reference itself.
    Ref<T>& ref() const { return Context::Current().At<Ref<T>>(slot_); }

private:
    size_t slot_;
};

// A class-level variable whose value belongs to the current game (starts as T{} in every game).
template <class T>
class ContextValue {
public:
    ContextValue() : slot_(detail::NewSlot()) {}
    ContextValue(const ContextValue&) = delete;

    T& get() const { return Context::Current().At<T>(slot_); }
    operator T&() const { return get(); }
    T* operator->() const { return &get(); }
    ContextValue& operator=(T value) {
        get() = std::move(value);
        return *this;
    }
    explicit operator bool() const
        requires std::is_constructible_v<bool, const T&>
    {
        return static_cast<bool>(get());
    }
    template <class... A>
    decltype(auto) operator()(A&&... args) const {
        return get()(std::forward<A>(args)...);
    }

private:
    size_t slot_;
};

// A class-level event whose subscribers belong to the current game.
template <class... Args>
class ContextEvent {
public:
    using Callback = typename Event<Args...>::Callback;

    ContextEvent() : slot_(detail::NewSlot()) {}
    ContextEvent(const ContextEvent&) = delete;
    ContextEvent& operator=(const ContextEvent&) = delete;

    EventHandle Add(Callback cb) { return event().Add(std::move(cb)); }
    void Remove(EventHandle h) { event().Remove(h); }
    void Clear() { event().Clear(); }
    bool HasSubscribers() const { return event().HasSubscribers(); }
    int Count() const { return event().Count(); }
    void Raise(Args... args) { event().Raise(args...); }
    // The current game's event itself.
    Event<Args...>& event() const { return Context::Current().At<Event<Args...>>(slot_); }

private:
    size_t slot_;
};

}  // namespace engine
