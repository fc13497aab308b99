/*
 * Runs the life of a tree of objects and their components: creation, waking, starting, updating,
 * timed routines, scene changes and destruction. New components pass through RegisterComponent
 * into by-type, start and update lists, and Frame then drives them in a fixed order: clock,
 * starts, physics, updates, routines, end of frame. Destruction has two stages: hooks run and list
 * places become null holes first, then Compact frees the memory once the frame's walks are over.
 * Because lists hold holes, members carry their own slot numbers, which must be rewritten whenever
 * a list is closed up. Building a tree or scene is bracketed by BeginBuild and EndBuild, so Awake
 * sees it whole. The functions at the end forward to whichever world is current.
 */
#include "engine/world.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/physics.h"

namespace engine {

// Gives 0 when no world is current, unlike the views at the end, which need one.
uint64_t World::searchCount() {
    World* w = Current();
    return w ? w->searches_ : 0;
}

// Keeps a bucket sorted by object id, oldest first, with null holes allowed. `slot` selects which
// of the object's index fields belongs to this bucket (name or tag). Trailing holes are popped
// first so that back() is a real object whose id can be compared.
void World::BucketAdd(Bucket& b, GameObject& o, int32_t GameObject::*slot) {
    while (!b.items.empty() && !b.items.back()) {
        b.items.pop_back();
        --b.holes;
    }
    // A newly made object has the highest id so far, so it is simply appended and no other slot
    // changes.
    if (b.items.empty() || b.items.back()->id_ < o.id_) {
        o.*slot = static_cast<int32_t>(b.items.size());
        b.items.push_back(&o);
        return;
    }
    // Renamed or retagged: the object takes its place by age, so Find keeps returning the oldest.
    b.items.erase(std::remove(b.items.begin(), b.items.end(), nullptr), b.items.end());
    // Holes are gone now, which the id comparison in upper_bound relies on. For ids {2, null, 7}
    // and a new 5, the list becomes {2, 7}, then {2, 5, 7}, and the slots are renumbered 0, 1, 2.
    b.holes = 0;
    b.items.insert(std::upper_bound(b.items.begin(), b.items.end(), &o,
                                    [](GameObject* x, GameObject* y) { return x->id_ < y->id_; }),
                   &o);
    for (size_t i = 0; i < b.items.size(); ++i) b.items[i]->*slot = static_cast<int32_t>(i);
}

// Leaves a null in place of the object, so the slots of the others stay right. The check that the
// slot really points back at this object makes a second removal do nothing.
void World::BucketRemove(Bucket& b, GameObject& o, int32_t GameObject::*slot) {
    int32_t at = o.*slot;
    if (at < 0 || static_cast<size_t>(at) >= b.items.size() || b.items[at] != &o) return;
    b.items[at] = nullptr;
    o.*slot = -1;
    ++b.holes;
    // Closing up costs a pass over the list, so it waits for more than 16 holes that also make up
    // over half of it: 17 holes in 33 places close up, 17 in 34 do not.
    if (b.holes > 16 && b.holes * 2 > b.items.size()) {
        b.items.erase(std::remove(b.items.begin(), b.items.end(), nullptr), b.items.end());
        b.holes = 0;
        for (size_t i = 0; i < b.items.size(); ++i) b.items[i]->*slot = static_cast<int32_t>(i);
    }
}

World::World() : context_(&Context::Current()), physics_(std::make_unique<PhysicsWorld>()) {
    context_.world_ = this;
    // Remembers the context that was current, so the destructor can return to it if it still
    // exists by then.
    if (detail::t_current) {
        outer_ = detail::t_current->handle();
        outerIsThreads_ = false;
    }
    // A world made while another is current does not take over; it becomes current for the length
    // of its own Frame and similar calls.
    if (!Current()) Context::SetCurrent(&context_);
}

World::~World() {
    Context* prev = detail::t_current;
    Context::SetCurrent(&context_);  // hooks that run while tearing down look at this world
    // A build left open would make objects created by the hooks wait for an EndBuild that does not
    // come.
    buildDepth_ = 0;
    // Everything goes: the hooks run as ever, but the name and tag lists and the physics' lists are
    // dropped whole below instead of being taken apart object by object.
    tearingDown_ = true;
    physics_->Close();
    // Starting from the roots is enough, since DestroyTree takes the children along.
    for (auto& o : objects_)
        if (o && o->alive() && !o->transform().parent()) DestroyTree(*o);
    // Frees the suspended coroutines that the component teardown did not already finish.
    for (auto& r : routines_)
        if (!r->dead) {
            r->h.destroy();
            r->dead = true;
        }
    routines_.clear();
    componentGraveyard_.clear();
    objects_.clear();
    // If another context was current on entry it is put back. If this world's own was, the one
    // noted at construction returns, provided it still exists and is not the thread's own;
    // otherwise none is current.
    if (prev != &context_) {
        Context::SetCurrent(prev);
    } else {
        auto outer = outer_.lock();
        Context::SetCurrent(outer && !outerIsThreads_ ? *outer : nullptr);
    }
}

// ---------------------------------------------------------------- objects
GameObject& World::NewObject(std::string name, Transform* parent) {
    // Ids grow by one per object and are not reused, which is what makes id order mean age in the
    // name and tag buckets.
    auto obj = std::unique_ptr<GameObject>(new GameObject(this, std::move(name), ++nextObjectId_));
    GameObject& o = *obj;
    o.worldSlot_ = static_cast<int32_t>(objects_.size());
    objects_.push_back(std::move(obj));
    BucketAdd(byName_[o.name_], o, &GameObject::nameSlot_);
    ++liveObjects_;
    if (parent) o.transform_.SetParent(parent, false);
    // Inside a build the object waits in pendingAwake_ until the tree is complete. Outside one it
    // is awoken at once if active; an inactive object is left for DeliverEnable.
    if (buildDepth_ > 0)
        pendingAwake_.push_back(&o);
    else if (o.activeInHierarchy_)
        Awaken(o);
    return o;
}

GameObject& World::CreateGameObject(std::string name, Transform* parent) {
    return NewObject(std::move(name), parent);
}

// Copies an object, then its components, then its children, adding each copy to `made` parent
// first. It must run between BeginBuild and EndBuild, as both Instantiate forms do, or objects
// would be awoken before their components are attached.
GameObject& World::CloneTree(const GameObject& src, Transform* parent, std::vector<GameObject*>& made) {
    GameObject& o = NewObject(src.name_, nullptr);
    made.push_back(&o);
    // The tag goes through its setter, while the active flag and the local transform are written
    // straight into the fields; RecomputeActive below then works out the active state under the
    // new parent.
    o.SetTag(src.tag_);
    o.activeSelf_ = src.activeSelf_;
    o.transform_.localPosition_ = src.transform_.localPosition_;
    o.transform_.localRotation_ = src.transform_.localRotation_;
    o.transform_.localScale_ = src.transform_.localScale_;
    if (parent) o.transform_.SetParent(parent, false);
    o.RecomputeActive(parent ? parent->gameObject().activeInHierarchy() : true);
    o.components_.reserve(src.components_.size());
    // Components that are no longer alive are left out, except when copying a template, whose
    // components are taken whatever alive() says.
    for (auto& c : src.components_)
        if (c->alive() || src.isTemplate()) o.Attach(c->CloneComponent());
    for (Transform* ch : src.transform_.children()) CloneTree(ch->gameObject(), &o.transform_, made);
    return o;
}

// The parent is set before the position and rotation, so the values given here have the last word
// over the local ones copied from the original. All of it happens before EndBuild, so Awake finds
// the copy already in place.
GameObject& World::Instantiate(const GameObject& original, const glm::vec3& position,
                               const glm::quat& rotation, Transform* parent) {
    BeginBuild();
    std::vector<GameObject*> made;
    GameObject& root = CloneTree(original, nullptr, made);
    if (parent) root.transform_.SetParent(parent, false);
    root.transform_.SetPosition(position);
    root.transform_.SetRotation(rotation);
    EndBuild();
    return root;
}

// Without a position the copy keeps the original's local position, rotation and scale, now read
// relative to `parent`.
GameObject& World::Instantiate(const GameObject& original, Transform* parent) {
    BeginBuild();
    std::vector<GameObject*> made;
    GameObject& root = CloneTree(original, parent, made);
    EndBuild();
    return root;
}

void World::BeginBuild() {
    ++buildDepth_;
}

// Builds nest, and the awakening waits for the outermost end: with a depth of 2 the first call
// lowers it to 1 and returns. A call without a matching BeginBuild does nothing.
void World::EndBuild() {
    if (buildDepth_ == 0 || --buildDepth_ > 0) return;
    std::vector<GameObject*> pending;
    // The list is taken over first because an Awake may open a build of its own, which adds to
    // pendingAwake_ during the walk.
    pending.swap(pendingAwake_);
    // Checked again for each object, since an earlier Awake in this loop may have destroyed it,
    // switched it off or awoken it.
    for (GameObject* o : pending)
        if (o->alive() && !o->awoken_ && o->activeInHierarchy_) Awaken(*o);
}

// Gives the component its age number, which orders starts, and enters it in the lists of its kind,
// of all components and, if it has an Update, of updaters. Retire undoes this through the slots
// stored here.
void World::RegisterComponent(Component& c) {
    c.seq_ = ++nextSeq_;
    const std::type_info* type = &typeid(c);
    // The number offered is the index the next Kind will get, so pushing the Kind when the type is
    // new keeps map and vector in step.
    auto [it, fresh] = kindOf_.try_emplace(type, static_cast<uint32_t>(kinds_.size()));
    if (fresh) kinds_.push_back(Kind{type, {}, 0});
    Kind& k = kinds_[it->second];
    c.kind_ = it->second;
    c.kindSlot_ = static_cast<int32_t>(k.items.size());
    k.items.push_back(&c);
    c.worldSlot_ = static_cast<int32_t>(components_.size());
    components_.push_back(&c);
    if (c.hasUpdate_) {
        c.updateSlot_ = static_cast<int32_t>(updaters_.size());
        updaters_.push_back(&c);
    }
    MayStart(c);
}

// Queues a component for its first Start, at most once at a time. Whether it is awake and enabled
// is not asked here but when RunStarts reaches it.
void World::MayStart(Component& c) {
    if (c.startQueued_ || c.started_ || !c.alive()) return;
    c.startQueued_ = true;
    // A walk under way that has passed this one leaves it to the next walk.
    if (inStartWalk_ && c.seq_ < startingSeq_) {
        // With component 12 being started, a component 9 let start now waits here for the next
        // walk, while a 15 joins the current one.
        startLater_.push_back(&c);
        return;
    }
    startQueue_.push_back(&c);
    // The reversed comparison makes this a heap with the lowest seq_, the oldest component, in
    // front. RunStarts and Compact must use the same order.
    std::push_heap(startQueue_.begin(), startQueue_.end(),
                   [](Component* a, Component* b) { return a->seq_ > b->seq_; });
}

// Wakes the components in the order they were attached, sending OnEnable right after each Awake.
// The loop works by index and reads the size anew because an Awake may add components, which can
// move the vector's storage.
void World::Awaken(GameObject& o) {
    o.awoken_ = true;
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        if (c->awoken_ || !c->alive()) continue;
        c->awoken_ = true;
        MayStart(*c);
        c->Awake();
        // Awake may have disabled or destroyed the component or its object, so all of that is
        // asked again. enableSent_ records that OnEnable went out and is set before the call, so a
        // nested delivery does not send it twice.
        if (c->alive() && c->enabled_ && o.activeInHierarchy_ && !c->enableSent_) {
            c->enableSent_ = true;
            c->OnEnable();
        }
        if (!o.alive()) return;
    }
}

// An object activated for the first time needs Awaken, which sends OnEnable itself; one awoken
// before gets just the OnEnable calls still due.
void World::DeliverEnable(GameObject& o) {
    if (!o.awoken_) {
        // Objects still waiting for the end of a build are awoken there.
        if (std::find(pendingAwake_.begin(), pendingAwake_.end(), &o) == pendingAwake_.end() ||
            buildDepth_ == 0)
            Awaken(o);
        return;
    }
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        if (!c->alive() || !c->awoken_) continue;
        if (c->enabled_ && !c->enableSent_) {
            c->enableSent_ = true;
            c->OnEnable();
        }
    }
}

void World::DeliverDisable(GameObject& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        if (!c->alive()) continue;
        // OnDisable goes only to components that had an OnEnable, so the two stay paired. The flag
        // is cleared before the hook in case the hook leads back here.
        if (c->enableSent_) {
            c->enableSent_ = false;
            c->OnDisable();
        }
        // An inactive object runs no routines.
        StopAllRoutines(*c);
    }
}

// Expects name_ to hold the new name already; the old one is passed in to find the bucket to
// leave.
void World::OnRenamed(GameObject& o, const std::string& oldName) {
    if (auto it = byName_.find(oldName); it != byName_.end()) {
        BucketRemove(it->second, o, &GameObject::nameSlot_);
        // As many places as holes means nobody is left, so the entry goes and discarded names do
        // not pile up in the map.
        if (it->second.items.size() == it->second.holes) byName_.erase(it);
    }
    BucketAdd(byName_[o.name_], o, &GameObject::nameSlot_);
}

// Works as OnRenamed does, with the tag map and the tag slot.
void World::OnRetagged(GameObject& o, const std::string& oldTag) {
    if (auto it = byTag_.find(oldTag); it != byTag_.end()) {
        BucketRemove(it->second, o, &GameObject::tagSlot_);
        if (it->second.items.size() == it->second.holes) byTag_.erase(it);
    }
    BucketAdd(byTag_[o.tag_], o, &GameObject::tagSlot_);
}

// The bucket is in age order, so the first match is the oldest active object of that name.
// Inactive objects are passed over, and null is returned if none is left.
GameObject* World::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    if (it == byName_.end()) return nullptr;
    for (GameObject* o : it->second.items)
        if (o && o->alive() && o->activeInHierarchy_) return o;
    return nullptr;
}

GameObject* World::FindWithTag(std::string_view tag) const {
    auto it = byTag_.find(std::string(tag));
    if (it == byTag_.end()) return nullptr;
    for (GameObject* o : it->second.items)
        if (o && o->alive() && o->activeInHierarchy_) return o;
    return nullptr;
}

// Returns a list of its own, oldest first, so the caller may create or destroy objects while
// walking it.
std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    auto it = byTag_.find(std::string(tag));
    if (it == byTag_.end()) return out;
    for (GameObject* o : it->second.items)
        if (o && o->alive() && o->activeInHierarchy_) out.push_back(o);
    return out;
}

// Takes a component out of the world's lists and marks it dead without freeing it; its memory
// stays until Compact, so pointers held by a walk in progress still point at something.
void World::Retire(Component& c) {
    c.life_->alive = false;
    c.owner_->ForgetFound();
    if (c.physicsRole_ == Component::PhysicsRole::Body && c.owner_->bodies_ > 0) --c.owner_->bodies_;
    if (c.worldSlot_ >= 0 && static_cast<size_t>(c.worldSlot_) < components_.size() &&
        components_[c.worldSlot_] == &c) {
        // Nulled and counted but not closed up here: RunUpdates and the pause and quit walks go
        // through these lists by index, and shifting members would make them skip some. Compact
        // closes them later.
        components_[c.worldSlot_] = nullptr;
        ++componentHoles_;
    }
    if (c.updateSlot_ >= 0 && static_cast<size_t>(c.updateSlot_) < updaters_.size() &&
        updaters_[c.updateSlot_] == &c) {
        updaters_[c.updateSlot_] = nullptr;
        ++updaterHoles_;
    }
    c.worldSlot_ = c.updateSlot_ = -1;
    if (c.kind_ >= kinds_.size()) return;
    Kind& k = kinds_[c.kind_];
    int32_t at = c.kindSlot_;
    if (at < 0 || static_cast<size_t>(at) >= k.items.size() || k.items[at] != &c) return;
    k.items[at] = nullptr;
    c.kindSlot_ = -1;
    ++k.holes;
    // The list of a kind, by contrast, is closed up on the spot, under the same
    // more-than-16-and-over-half rule as the buckets.
    if (k.holes > 16 && k.holes * 2 > k.items.size()) {
        k.items.erase(std::remove(k.items.begin(), k.items.end(), nullptr), k.items.end());
        k.holes = 0;
        for (size_t i = 0; i < k.items.size(); ++i) k.items[i]->kindSlot_ = static_cast<int32_t>(i);
    }
}

// ---------------------------------------------------------------- destruction
void World::Destroy(GameObject& obj, float delay) {
    // Only queues the object; EndOfFrame destroys it. A delay counts in scaled time: asked for at
    // 10.0 with a delay of 2.5 it falls due at 12.5, and a time scale of 0 holds it back. Zero or
    // less means the end of this frame.
    if (!obj.alive() || obj.isTemplate()) return;
    if (delay > 0.0f)
        delayed_.push_back({obj.ref(), time_.time + delay});
    else
        destroyAtEnd_.push_back(obj.ref());
}

void World::Destroy(Component& c) {
    if (c.alive()) destroyComponentsAtEnd_.push_back(c.ref());
}

// The hooks run before this returns, but the memory is still freed later, in Compact.
void World::DestroyImmediate(GameObject& obj) {
    if (obj.alive() && !obj.isTemplate()) DestroyTree(obj);
}

// The flag is put on the topmost ancestor because a scene change looks at roots alone, so the
// whole tree around `obj` survives.
void World::DontDestroyOnLoad(GameObject& obj) {
    GameObject* root = &obj;
    while (root->transform_.parent()) root = &root->transform_.parent()->gameObject();
    root->dontDestroyOnLoad_ = true;
}

// Works in passes: gather the tree, send OnDisable throughout, then OnDestroy and retirement.
// Every OnDisable thus runs before this call has retired anything in the tree. destroying_ makes a
// call from inside one of the hooks return at once for an object already being handled.
void World::DestroyTree(GameObject& root) {
    if (root.destroying_) return;
    std::vector<GameObject*> tree;
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (o->destroying_) continue;
        o->destroying_ = true;
        tree.push_back(o);
        // Pushed in reverse so they pop in order: for children A and B, B goes on first, then A,
        // and A's whole subtree is listed before B.
        for (auto it = o->transform_.children_.rbegin(); it != o->transform_.children_.rend(); ++it)
            if (*it) stack.push_back(&(*it)->gameObject());
    }
    for (GameObject* o : tree)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->alive() && c->enableSent_) {
                c->enableSent_ = false;
                c->OnDisable();
            }
        }
    for (GameObject* o : tree) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (!c->alive()) continue;
            // A component that was never awoken gets no OnDestroy, but it is still retired.
            if (c->awoken_) c->OnDestroy();
            StopAllRoutines(*c);
            Retire(*c);
        }
        o->life_->alive = false;
        dead_.push_back(o);
        --liveObjects_;
        if (tearingDown_) continue;
        if (auto it = byName_.find(o->name_); it != byName_.end()) {
            BucketRemove(it->second, *o, &GameObject::nameSlot_);
            if (it->second.items.size() == it->second.holes) byName_.erase(it);
        }
        if (auto it = byTag_.find(o->tag_); it != byTag_.end()) {
            BucketRemove(it->second, *o, &GameObject::tagSlot_);
            if (it->second.items.size() == it->second.holes) byTag_.erase(it);
        }
    }
    // Only the root is cut from its parent; the links inside the tree go with the tree.
    root.transform_.Unlink();
    needsCompact_ = true;
}

// ---------------------------------------------------------------- routines
void Routine::promise_type::unhandled_exception() {
    // Rethrowing is how the exception's type and message are reached. Nothing is passed on, so a
    // failing routine is logged and ends while the frame carries on.
    try {
        throw;
    } catch (const std::exception& e) {
        Debug::LogError(std::string("a timed routine failed: ") + e.what());
    } catch (...) {
        Debug::LogError("a timed routine failed");
    }
}

Routine::promise_type::Suspend Routine::promise_type::await_transform(NextFrame) {
    // The frame number is kept so ResumeRoutines, which wants a later one, does not continue a
    // routine in the frame where it paused.
    wait = Wait::Frame;
    suspendFrame = World::Current() ? World::Current()->time().frameCount : 0;
    return {};
}

Routine::promise_type::Suspend Routine::promise_type::await_transform(WaitForSeconds w) {
    wait = Wait::Seconds;
    World* world = World::Current();
    suspendFrame = world ? world->time().frameCount : 0;
    // Scaled time: a wait of 0.5 begun at 3.0 ends at 3.5, and not while the time scale is 0. Even
    // a wait of 0 seconds lasts until the next frame, through suspendFrame.
    resumeAt = (world ? world->time().time : 0.0) + static_cast<double>(w.seconds);
    return {};
}

// Runs the routine at once up to its first pause, before returning its id. An id of 0 means
// nothing was started: the handle was empty, or the owner dead or inactive.
RoutineId World::StartRoutine(Component& owner, Routine r) {
    // From here the handle is owned by this function and then by the entry, so the refusal below
    // has to destroy it.
    Routine::Handle h = r.Release();
    if (!h) return 0;
    if (!owner.alive() || !owner.owner_->activeInHierarchy()) {
        Debug::LogError("a routine cannot start on an inactive or destroyed object: " + owner.name());
        h.destroy();
        return 0;
    }
    auto e = std::make_unique<RoutineEntry>();
    e->id = ++nextRoutine_;
    e->h = h;
    e->owner = &owner;
    // The routine may start others, which can move the vector's storage. The entry itself sits
    // behind a pointer, so this reference stays good.
    RoutineEntry& entry = *e;
    routines_.push_back(std::move(e));
    ++owner.routines_;
    RoutineId id = entry.id;
    // While this is set, a stop merely marks the entry dead, because a coroutine must not be
    // destroyed while it runs; the check after resume then finishes it.
    entry.running = true;
    h.resume();
    entry.running = false;
    if (entry.dead || h.done()) FinishRoutine(entry);
    return id;
}

void World::FinishRoutine(RoutineEntry& e) {
    // Clearing the handle keeps a second call from destroying the coroutine or lowering the
    // owner's count twice. The entry stays in the list until ResumeRoutines sweeps it out.
    if (e.h) {
        e.h.destroy();
        e.h = nullptr;
        --e.owner->routines_;
    }
    e.dead = true;
}

void World::StopRoutine(Component& owner, RoutineId id) {
    // The list is in start order, so in id order: no walk through every routine.
    auto it = std::lower_bound(routines_.begin(), routines_.end(), id,
                               [](const std::unique_ptr<RoutineEntry>& e, RoutineId v) { return e->id < v; });
    if (it == routines_.end() || (*it)->id != id) return;
    RoutineEntry& e = **it;
    // An id belonging to another component, or to a routine already finished, is ignored.
    if (e.owner != &owner || !e.h) return;
    if (e.running)
        e.dead = true;  // freed once it suspends
    else
        FinishRoutine(e);
}

void World::StopAllRoutines(Component& owner) {
    // The owner's count spares a pass over all routines for components that have none, which
    // matters as every destroyed component comes through here.
    if (owner.routines_ == 0) return;
    for (auto& e : routines_)
        if (e->owner == &owner && e->h) {
            if (e->running)
                e->dead = true;
            else
                FinishRoutine(*e);
        }
}

size_t World::activeRoutineCount() const {
    size_t n = 0;
    for (auto& e : routines_)
        if (e->h && !e->dead) ++n;
    return n;
}

void World::ResumeRoutines() {
    // The count is taken up front, so routines started during the walk wait for a later one.
    // Entries are removed after the walk, as erasing would shift the indexes.
    size_t n = routines_.size();
    bool anyDead = false;
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry& e = *routines_[i];
        if (e.dead || !e.h) {
            anyDead = true;
            continue;
        }
        auto& p = e.h.promise();
        if (time_.frameCount <= p.suspendFrame) continue;
        // The small tolerance absorbs rounding in the summed time: a wait due at 3.5 also ends at
        // 3.4999995 instead of a frame later.
        if (p.wait == Routine::promise_type::Wait::Seconds && time_.time + 1e-6 < p.resumeAt) continue;
        e.running = true;
        e.h.resume();
        e.running = false;
        if (e.dead || e.h.done()) {
            FinishRoutine(e);
            anyDead = true;
        }
    }
    if (anyDead)
        routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& e) { return e->dead; }),
                        routines_.end());
}

// ---------------------------------------------------------------- scenes
void World::RegisterScene(std::string name, SceneBuilder build) {
    scenes_[std::move(name)] = std::move(build);
}

bool World::HasScene(std::string_view name) const {
    return scenes_.find(name) != scenes_.end();
}

std::vector<std::string> World::SceneNames() const {
    std::vector<std::string> out;
    for (auto& [k, v] : scenes_) out.push_back(k);
    return out;
}

// Only notes the name; EndOfFrame makes the change once the updates are over. If asked twice in a
// frame, the later name wins.
bool World::LoadScene(std::string_view name) {
    if (!HasScene(name)) {
        Debug::LogError("no scene named \"" + std::string(name) + "\"");
        return false;
    }
    pendingScene_ = std::string(name);
    return true;
}

bool World::LoadSceneImmediate(std::string_view name) {
    auto it = scenes_.find(name);
    if (it == scenes_.end()) {
        Debug::LogError("no scene named \"" + std::string(name) + "\"");
        return false;
    }
    // Gathered before any is destroyed, since hooks may create objects and so move objects_ while
    // it is being walked. They may also destroy another root, hence the second alive check.
    std::vector<GameObject*> roots;
    for (auto& o : objects_)
        if (o && o->alive() && !o->transform_.parent() && !o->dontDestroyOnLoad_) roots.push_back(o.get());
    for (GameObject* r : roots)
        if (r->alive()) DestroyTree(*r);
    // Raised after the old scene's hooks and before the name changes, so listeners still read the
    // old scene from the world and get the new one as argument.
    sceneChanging.Raise(it->first);
    activeScene_ = it->first;
    // A scene's physics steps fall on the same frames however long the scene before it ran, so a
    // run plays the same from the menu as from its replay (an enemy's touch lands on one frame).
    time_.fixedAccumulator = 0.0;
    SceneBuilder build = it->second;  // a copy: the builder may register scenes
    // The whole scene is one build: its objects are awoken in EndBuild, and sceneLoaded follows
    // after that.
    BeginBuild();
    build(*this);
    EndBuild();
    sceneLoaded.Raise(activeScene_);
    return true;
}

// ---------------------------------------------------------------- frame
void World::RunStarts() {
    // Oldest first, those that can start do. One that cannot (not awake, disabled, on an inactive
    // object) leaves the list until something lets it start; one let start during the walk is started
    // in it if the walk has not passed it yet, else in the next walk.
    const auto later = [](Component* a, Component* b) { return a->seq_ > b->seq_; };
    for (Component* c : startLater_) {
        startQueue_.push_back(c);
        std::push_heap(startQueue_.begin(), startQueue_.end(), later);
    }
    startLater_.clear();
    inStartWalk_ = true;
    while (!startQueue_.empty()) {
        std::pop_heap(startQueue_.begin(), startQueue_.end(), later);
        Component* c = startQueue_.back();
        startQueue_.pop_back();
        c->startQueued_ = false;
        if (!c->alive() || c->started_) continue;
        if (!c->awoken_ || !c->isActiveAndEnabled()) continue;
        startingSeq_ = c->seq_;
        // Set before the call so that a MayStart from inside Start does not queue the component
        // again.
        c->started_ = true;
        // Tells FreeDestroyed that it is being called from within a Start, and from whose.
        starting_ = c;
        c->Start();
        starting_ = nullptr;
    }
    inStartWalk_ = false;
    startingSeq_ = 0;
}

void World::RunUpdates() {
    // Updaters added during the walk wait for the next frame. The started_ test below means no
    // Update comes before the component's Start.
    size_t n = updaters_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = updaters_[i];
        if (c && c->started_ && (seen_ || !c->showsOnly_) && c->isActiveAndEnabled()) c->Update();
    }
}

void World::Frame(double realDt) {
    Context* prev = detail::t_current;
    Context::SetCurrent(&context_);
    // A frame run from inside another leaves walking_ set for the outer one, whose walk is still
    // going.
    const bool outer = !walking_;
    walking_ = true;
    // 2. time
    float unscaled = static_cast<float>(std::min<double>(std::max(realDt, 0.0), time_.maximumDeltaTime));
    // With a cap of 0.1 and a time scale of 0.5, a real gap of 0.5 s gives unscaled 0.1 and
    // deltaTime 0.05, while realtimeSinceStartup still gains the full 0.5.
    time_.unscaledDeltaTime = unscaled;
    time_.deltaTime = unscaled * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.unscaledTime += unscaled;
    time_.realtimeSinceStartup += std::max(realDt, 0.0);
    ++time_.frameCount;
    // 3. start
    RunStarts();
    // 4. physics
    if (time_.timeScale > 0.0f) {
        time_.fixedAccumulator += time_.deltaTime;
        // Physics runs in equal steps and carries the remainder over: 0.05 collected with a step
        // of 0.02 gives two steps and leaves 0.01. The tolerance keeps rounding from pushing a
        // step into the next frame.
        while (time_.fixedAccumulator + 1e-7 >= time_.fixedDeltaTime) {
            time_.fixedAccumulator -= time_.fixedDeltaTime;
            physics_->Step(time_.fixedDeltaTime);
        }
    }
    // 5. update
    beforeUpdate.Raise();
    RunUpdates();
    // 6. routines
    ResumeRoutines();
    // 7. end of frame
    EndOfFrame();
    if (outer) walking_ = false;
    // If nothing was current before, this world stays current afterwards.
    Context::SetCurrent(prev ? prev : &context_);
}

void World::EndOfFrame() {
    if (!delayed_.empty()) {
        // Those due go, the others keep their order (closed up in place: no list made each frame).
        size_t kept = 0;
        // `kept` counts the entries that stay and is also where the next one goes. An entry
        // already in its place is not moved onto itself; objects destroyed in the meantime drop
        // out.
        for (auto& d : delayed_) {
            if (!d.obj) continue;
            if (time_.time + 1e-6 >= d.at)
                destroyAtEnd_.push_back(d.obj);
            else if (&delayed_[kept++] != &d)
                delayed_[kept - 1] = std::move(d);
        }
        delayed_.resize(kept);
    }
    // Repeats until both lists stay empty, so what the hooks ask to destroy still goes in this
    // frame.
    while (!destroyAtEnd_.empty() || !destroyComponentsAtEnd_.empty()) {
        // Hooks may ask for more destroys while these run: they go to the emptied lists, for the next turn.
        // (A frame run from inside a hook, if ever, walks lists of its own.)
        std::vector<Ref<GameObject>> ownObjs;
        std::vector<Ref<Component>> ownComps;
        std::vector<Ref<GameObject>>& objs = destroyingObjects_.empty() ? destroyingObjects_ : ownObjs;
        objs.swap(destroyAtEnd_);
        for (auto& r : objs)
            if (r) DestroyTree(*r);
        objs.clear();
        std::vector<Ref<Component>>& comps = destroyingComponents_.empty() ? destroyingComponents_ : ownComps;
        comps.swap(destroyComponentsAtEnd_);
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c) continue;
            GameObject& o = c->gameObject();
            if (c->physicsRole_ == Component::PhysicsRole::Body) Transform::HierarchyChanged();
            if (c->enableSent_) {
                c->enableSent_ = false;
                c->OnDisable();
            }
            if (c->awoken_) c->OnDestroy();
            StopAllRoutines(*c);
            Retire(*c);
            auto& cols = o.colliders_;
            cols.erase(std::remove(cols.begin(), cols.end(), c), cols.end());
            for (auto it = o.components_.begin(); it != o.components_.end(); ++it)
                if (it->get() == c) {
                    // The component leaves its object now, but its memory is parked here until
                    // Compact has cleared it from the start lists.
                    componentGraveyard_.push_back(std::move(*it));
                    o.components_.erase(it);
                    o.ForgetFound();
                    break;
                }
            needsCompact_ = true;
        }
        comps.clear();
    }
    if (!pendingScene_.empty()) {
        std::string name;
        // Emptied before loading, so a LoadScene asked for by the new scene's builder or Awake
        // hooks is kept for the next frame's end.
        name.swap(pendingScene_);
        LoadSceneImmediate(name);
    }
    endOfFrame.Raise();
    Compact();
}

bool World::FreeDestroyed() {
    // Safe where no list of the world is being walked: between frames, or inside a Start (whose
    // walk keeps its place through the close-up), and never from a component that is gone itself.
    const bool inStart = starting_ != nullptr;
    // False tells the caller that nothing was freed, for example when asked from an Update, where
    // a walk is under way and no Start is running.
    if (buildDepth_ > 0 || (walking_ && !inStart) || (inStart && !starting_->alive())) return false;
    Compact();
    return true;
}

namespace {
// Closes up a list once its holes are half of it, keeping the order and telling each member its place.
template <class T, class Slot>
void CloseUp(std::vector<T>& list, size_t& holes, Slot slot) {
    // Does nothing below the same threshold as the buckets. `slot` returns a reference to the
    // member's index field, which is rewritten as it moves forward.
    if (holes <= 16 || holes * 2 <= list.size()) return;
    size_t at = 0;
    for (auto& item : list)
        if (item) {
            slot(*item) = static_cast<int32_t>(at);
            if (&list[at] != &item) list[at] = std::move(item);
            ++at;
        }
    list.resize(at);
    holes = 0;
}
}  // namespace

void World::Compact() {
    // Set by destruction, so frames that destroyed nothing skip the whole pass.
    if (!needsCompact_) return;
    needsCompact_ = false;
    // The dead leave the start lists before their memory goes (those lists are short: this frame's).
    const auto gone = [](Component* c) {
        if (c->alive()) return false;
        c->startQueued_ = false;
        return true;
    };
    const size_t queued = startQueue_.size();
    startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(), gone), startQueue_.end());
    // Removing from the middle breaks the heap order, so it is rebuilt when something went.
    if (startQueue_.size() != queued)
        std::make_heap(startQueue_.begin(), startQueue_.end(),
                       [](Component* a, Component* b) { return a->seq_ > b->seq_; });
    startLater_.erase(std::remove_if(startLater_.begin(), startLater_.end(), gone), startLater_.end());
    pendingAwake_.erase(
        std::remove_if(pendingAwake_.begin(), pendingAwake_.end(), [](GameObject* o) { return !o->alive(); }),
        pendingAwake_.end());
    // Dead objects leave their places here; their memory goes with them.
    std::vector<std::unique_ptr<GameObject>> dead;
    dead.reserve(dead_.size());
    for (GameObject* o : dead_) {
        // Moving the pointer out leaves null, which is the hole that CloseUp counts. The objects
        // are held in `dead` and freed last, after no list refers to them or their components any
        // more.
        auto& slot = objects_[static_cast<size_t>(o->worldSlot_)];
        dead.push_back(std::move(slot));
        ++objectHoles_;
    }
    dead_.clear();
    CloseUp(objects_, objectHoles_, [](GameObject& o) -> int32_t& { return o.worldSlot_; });
    CloseUp(components_, componentHoles_, [](Component& c) -> int32_t& { return c.worldSlot_; });
    CloseUp(updaters_, updaterHoles_, [](Component& c) -> int32_t& { return c.updateSlot_; });
    componentGraveyard_.clear();
    dead.clear();
}

void World::ApplicationPause(bool paused) {
    Context* prev = detail::t_current;
    Context::SetCurrent(&context_);
    const bool outer = !walking_;
    walking_ = true;
    // Walks by index up to the current size, so components added by a hook are reached too,
    // provided they are awoken by then.
    for (size_t i = 0; i < components_.size(); ++i)
        if (Component* c = components_[i]; c && c->alive() && c->awoken_) c->OnApplicationPause(paused);
    if (outer) walking_ = false;
    Context::SetCurrent(prev ? prev : &context_);
}

void World::ApplicationQuit() {
    Context* prev = detail::t_current;
    Context::SetCurrent(&context_);
    const bool outer = !walking_;
    walking_ = true;
    for (size_t i = 0; i < components_.size(); ++i)
        if (Component* c = components_[i]; c && c->alive() && c->awoken_) c->OnApplicationQuit();
    if (outer) walking_ = false;
    Context::SetCurrent(prev ? prev : &context_);
}

// ---------------------------------------------------------------- class-level views
float Time::deltaTime() {
    // These views read the current world without a check, so they may be called only while there
    // is one, as inside a hook or a routine.
    return World::Current()->time().deltaTime;
}
float Time::unscaledDeltaTime() {
    return World::Current()->time().unscaledDeltaTime;
}
float Time::time() {
    // The world keeps this in double precision; it is narrowed to float on reading, so long sums
    // do not lose small steps.
    return static_cast<float>(World::Current()->time().time);
}
float Time::realtimeSinceStartup() {
    return static_cast<float>(World::Current()->time().realtimeSinceStartup);
}
float Time::timeScale() {
    return World::Current()->time().timeScale;
}
void Time::SetTimeScale(float s) {
    // Negative values become 0, which stops scaled time and physics steps while Update and the
    // unscaled clock go on.
    World::Current()->time().timeScale = std::max(0.0f, s);
}
int64_t Time::frameCount() {
    return World::Current()->time().frameCount;
}
float Time::fixedDeltaTime() {
    return World::Current()->time().fixedDeltaTime;
}

bool SceneManager::LoadScene(std::string_view name) {
    return World::Current()->LoadScene(name);
}
const std::string& SceneManager::GetActiveSceneName() {
    return World::Current()->activeSceneName();
}

GameObject& Instantiate(const GameObject& o, const glm::vec3& p, const glm::quat& r, Transform* parent) {
    // These act on the current world, not on the world the given object belongs to, so the two
    // must be the same.
    return World::Current()->Instantiate(o, p, r, parent);
}
GameObject& Instantiate(const GameObject& o, Transform* parent) {
    return World::Current()->Instantiate(o, parent);
}
void Destroy(GameObject& obj, float delay) {
    World::Current()->Destroy(obj, delay);
}
void Destroy(Component& c) {
    World::Current()->Destroy(c);
}
void DestroyImmediate(GameObject& obj) {
    World::Current()->DestroyImmediate(obj);
}
void DontDestroyOnLoad(GameObject& obj) {
    World::Current()->DontDestroyOnLoad(obj);
}
GameObject* Find(std::string_view name) {
    return World::Current()->Find(name);
}
GameObject* FindWithTag(std::string_view tag) {
    return World::Current()->FindWithTag(tag);
}

}  // namespace engine
