#include "engine/context.h"

namespace engine {

namespace detail {
thread_local constinit Context* t_current = nullptr;

size_t NewSlot() {
    // Slot numbers name kinds of state, the same in every context: the only process-wide count.
    static std::atomic<size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

namespace {
thread_local std::unique_ptr<Context> t_own;
}  // namespace

Context::Context(Context* parent) {
    if (!parent) return;
    parent_ = parent->self_;
    for (size_t i : parent->made_)
        if (parent->shared_[i]) Put(i, parent->slots_[i], true);
}

Context::~Context() {
    // Later kinds may use earlier ones as they go (a store's last save logs through the log sink),
    // and a destructor may even make a kind anew: free from the last made until none is left.
    while (!made_.empty()) {
        const size_t i = made_.back();
        made_.pop_back();
        std::shared_ptr<void> gone = std::move(slots_[i]);
        slots_[i].reset();
        gone.reset();
    }
    if (detail::t_current == this) detail::t_current = nullptr;
}

void* Context::Put(size_t i, std::shared_ptr<void> value, bool shared) {
    if (i >= slots_.size()) {
        slots_.resize(i + 1);
        shared_.resize(i + 1, false);
    }
    slots_[i] = std::move(value);
    shared_[i] = shared;
    made_.push_back(i);
    return slots_[i].get();
}

Context& Context::ThreadOwn() {
    if (!t_own) t_own = std::make_unique<Context>();
    return *t_own;
}

void Context::FreshThreadContext() {
    if (detail::t_current == t_own.get()) detail::t_current = nullptr;
    t_own.reset();
    t_own = std::make_unique<Context>();
}

}  // namespace engine
