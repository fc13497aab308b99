#pragma once
// The state of one game: everything the class-level helpers reach (input, time's world, the store,
// the random streams, the log and event sinks, the templates, the managers' Instances and events)
// lives in a context, never in the process. Every World owns one; the frame driver makes it the
// thread's current context, so two games run at once on two threads and a test starts from nothing.
//
// A context holds one slot per kind of state, made on first use. Kinds marked as shared with new
// worlds (`static constexpr bool kSharedWithNewWorlds = true;`: the platform's backends, the log
// sink, the game's built data and caches) that the context current when a world is made holds are
// the world's too, as the same objects; everything else starts empty in every world. A context
// that keeps what its worlds make (a simulator playing one run after another) also receives the
// shared kinds a world makes first, so the next world finds them ready.
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace engine {

class World;
class Context;

namespace detail {
extern thread_local constinit Context* t_current;
size_t NewSlot();
}  // namespace detail

// The slot number of a kind of state: the same in every context.
template <class T>
size_t SlotOf() {
    static const size_t slot = detail::NewSlot();
    return slot;
}

class Context {
public:
    Context() = default;
    // A context that shares `parent`'s shared kinds (a world made inside another context); null: an
    // empty one.
    explicit Context(Context* parent);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The context this thread works in: the one made current last, else the thread's own (a thread
    // that never set one, or a test that has no world).
    static Context& Current() {
        Context* c = detail::t_current;
        return c ? *c : ThreadOwn();
    }
    // Null: the thread's own again.
    static void SetCurrent(Context* c) { detail::t_current = c; }
    static bool IsCurrent(const Context& c) { return detail::t_current == &c; }
    // Replaces the thread's own context with a fresh one (the test runner does it before each test).
    static void FreshThreadContext();

    // The state of kind T, made on first use.
    template <class T>
    T& Get() {
        const size_t i = SlotOf<T>();
        if (i < slots_.size() && slots_[i]) return *static_cast<T*>(slots_[i].get());
        return Make<T>(i);
    }
    // The state of kind T when it was made already; null otherwise.
    template <class T>
    T* Find() const {
        const size_t i = SlotOf<T>();
        return i < slots_.size() ? static_cast<T*>(slots_[i].get()) : nullptr;
    }
    // The slot `i` (numbered by NewSlot: one per class-level Instance or event), holding a T.
    template <class T>
    T& At(size_t i) {
        if (i < slots_.size() && slots_[i]) return *static_cast<T*>(slots_[i].get());
        return Make<T>(i);
    }

    // From now on the shared kinds a world made inside this context makes first are made here.
    void KeepWhatWorldsMake() { keeps_ = true; }

    // The world that owns this context; null for a free-standing one.
    World* world() const { return world_; }
    // Empty once this context is gone.
    std::weak_ptr<Context*> handle() const { return self_; }

private:
    friend class World;

    template <class T>
    static constexpr bool Shared() {
        if constexpr (requires { T::kSharedWithNewWorlds; })
            return T::kSharedWithNewWorlds;
        else
            return false;
    }
    template <class T>
    T& Make(size_t i) {
        if constexpr (Shared<T>())
            if (std::shared_ptr<Context*> parent = parent_.lock(); parent && (*parent)->keeps_) {
                (*parent)->Get<T>();
                return *static_cast<T*>(Put(i, (*parent)->slots_[i], true));
            }
        return *static_cast<T*>(Put(i, std::make_shared<T>(), Shared<T>()));
    }
    void* Put(size_t i, std::shared_ptr<void> value, bool shared);
    static Context& ThreadOwn();

    World* world_ = nullptr;
    std::shared_ptr<Context*> self_ = std::make_shared<Context*>(this);
    std::weak_ptr<Context*> parent_;
    bool keeps_ = false;
    std::vector<std::shared_ptr<void>> slots_;
    std::vector<bool> shared_;  // per slot: shared with worlds made inside this context
    std::vector<size_t> made_;  // slot numbers in the order they were made: freed in reverse
};

// Makes a context current for a scope and puts back the one before.
class ContextScope {
public:
    explicit ContextScope(Context& c) : previous_(detail::t_current) { Context::SetCurrent(&c); }
    ~ContextScope() { Context::SetCurrent(previous_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    Context* previous_;
};

}  // namespace engine
