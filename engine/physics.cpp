/*
 * Finds what rays hit and which triggers overlap, using a grid of one-unit columns on the x/z
 * plane, and moves rigid bodies in fixed steps. Registering or changing a collider only puts it on
 * a dirty list. Ray casts, bounds getters and the trigger search first call RefreshDirty, which
 * recomputes the world box and grid cells of what is listed, so they never read stale geometry.
 * Step integrates the bodies first and then looks for trigger pairs, so the callbacks see the new
 * positions. Ids handed out at registration break ties and fix the callback order.
 */
#include "engine/physics.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/world.h"

namespace engine {

namespace {
// Measured as last cell minus first: a box over cells 0 to 24 is still binned, one over 0 to 25
// goes to the large list. This bounds the entries one box can add to the grid at 25 x 25.
constexpr int kLargeCells = 24;  // boxes wider than this many cells are tested by every query
// Applied to unit-cube coordinates in the inside and parallel tests, so there the margin grows
// with the box (1e-4 world units for a box 10 wide), and to the ray distance in the exit test.
constexpr float kInsideEpsilon = 1e-5f;
PhysicsWorld* physicsOf(const Component& c) {
    World* w = c.gameObject().world();
    return w ? &w->physics() : nullptr;
}
}  // namespace

// ---------------------------------------------------------------- collider
Rigidbody* Collider::attachedRigidbody() const {
    // The parent search is repeated only when the hierarchy version differs from the one the
    // cached answer was found under. A cached null counts as an answer too.
    if (bodyFor_ != Transform::hierarchyVersion()) {
        body_ = gameObject().GetComponentInParent<Rigidbody>();
        bodyFor_ = Transform::hierarchyVersion();
    }
    return body_;
}

// World space to the box's own cube, -0.5 to 0.5 on each axis. Inverted on first use after a
// Refresh, so boxes that move but meet no ray never pay for it.
const glm::mat4& Collider::toUnit() const {
    if (!toUnitFresh_) {
        toUnit_ = glm::inverse(box_);
        toUnitFresh_ = true;
    }
    return toUnit_;
}

glm::vec3 Collider::boundsMin() const {
    // Brings the whole dirty list up to date, not just this collider. Without a world, the last
    // computed value is returned.
    if (auto* p = physicsOf(*this)) p->RefreshDirty();
    return min_;
}
glm::vec3 Collider::boundsMax() const {
    if (auto* p = physicsOf(*this)) p->RefreshDirty();
    return max_;
}

void Collider::OnEnable() {
    if (auto* p = physicsOf(*this)) p->Register(*this);
}
void Collider::OnDisable() {
    if (auto* p = physicsOf(*this)) p->Unregister(*this);
}
void Collider::OnDestroy() {
    // Harmless after OnDisable has already run: Unregister returns at once for a collider that is
    // not registered.
    if (auto* p = physicsOf(*this)) p->Unregister(*this);
}

// ---------------------------------------------------------------- rigid body
void Rigidbody::AddForce(const glm::vec3& f, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force:
            force_ += f;
            break;
        case ForceMode::Acceleration:
            // Step divides the sum by the mass again, so the mass cancels: acceleration 3 on mass
            // 2 stores 6, and 6 / 2 gives 3. Force and Acceleration wait for the next Step; the
            // other two modes change the velocity at once.
            force_ += f * mass;
            break;
        case ForceMode::Impulse:
            velocity += f / std::max(mass, 1e-6f);
            break;
        case ForceMode::VelocityChange:
            velocity += f;
            break;
    }
}

void Rigidbody::AddTorque(const glm::vec3& t, ForceMode mode) {
    // Side 1 gives mass * (1 + 1) / 12 = mass / 6, whatever the collider's real size. Step divides
    // by the same figure, so the two must change together.
    float inertia = std::max(mass, 1e-6f) / 6.0f;  // a unit cube
    switch (mode) {
        case ForceMode::Force:
            torque_ += t;
            break;
        case ForceMode::Acceleration:
            torque_ += t * inertia;
            break;
        case ForceMode::Impulse:
            angularVelocity += t / inertia;
            break;
        case ForceMode::VelocityChange:
            angularVelocity += t;
            break;
    }
}

void Rigidbody::OnEnable() {
    if (auto* p = physicsOf(*this)) p->RegisterBody(*this);
}
void Rigidbody::OnDisable() {
    if (auto* p = physicsOf(*this)) p->UnregisterBody(*this);
}

// ---------------------------------------------------------------- registry and grid
void PhysicsWorld::Register(Collider& c) {
    if (c.registered_) return;
    c.registered_ = true;
    // A fresh id on every registration, never reused. A collider switched off and on between two
    // steps therefore counts as a new contact: its partner gets an enter for the new id and an
    // exit for the old one.
    c.id_ = ++nextId_;
    colliders_.Add(c);
    // Binned (and sorted among triggers or not) at the next query: a box's centre, size and trigger
    // flag are often set right after it is added.
    c.dirty_ = true;
    if (c.dirtySlot_ < 0) {
        c.dirtySlot_ = static_cast<int32_t>(dirty_.size());
        dirty_.push_back(&c);
    }
}

void PhysicsWorld::Unregister(Collider& c) {
    if (!c.registered_) return;
    Unbin(c);
    c.registered_ = false;
    colliders_.Remove(c);
    if (c.dirtySlot_ >= 0) {
        // The slot is blanked, not erased, because the other colliders' dirtySlot_ values are
        // indices into this list. RefreshDirty skips the nulls.
        dirty_[static_cast<size_t>(c.dirtySlot_)] = nullptr;
        c.dirtySlot_ = -1;
    }
    c.dirty_ = false;
    DropTrigger(c);
}

void PhysicsWorld::MarkDirty(Collider& c) {
    if (!c.registered_ || c.dirty_) return;
    c.dirty_ = true;
    c.dirtySlot_ = static_cast<int32_t>(dirty_.size());
    dirty_.push_back(&c);
}

// Brings triggers_ in line with the isTrigger flag. The list stays sorted by id, which the binary
// searches here and in DropTrigger depend on; a plain push_back would break them when an older
// collider becomes a trigger later.
void PhysicsWorld::Classify(Collider& c) {
    if (c.isTrigger == c.inTriggers_) return;
    if (!c.isTrigger) {
        DropTrigger(c);
        return;
    }
    auto at = std::lower_bound(triggers_.begin(), triggers_.end(), c.id_,
                               [](const Collider* a, uint32_t id) { return a->id_ < id; });
    triggers_.insert(at, &c);
    c.inTriggers_ = true;
}

void PhysicsWorld::DropTrigger(Collider& c) {
    if (!c.inTriggers_) return;
    auto at = std::lower_bound(triggers_.begin(), triggers_.end(), c.id_,
                               [](const Collider* a, uint32_t id) { return a->id_ < id; });
    if (at != triggers_.end() && *at == &c) triggers_.erase(at);
    c.inTriggers_ = false;
}

void PhysicsWorld::RegisterBody(Rigidbody& b) {
    if (b.registered_) return;
    b.registered_ = true;
    bodies_.push_back(&b);
}

void PhysicsWorld::UnregisterBody(Rigidbody& b) {
    if (!b.registered_) return;
    b.registered_ = false;
    bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), &b), bodies_.end());
}

void PhysicsWorld::Refresh(Collider& c) {
    glm::mat4 box = c.transform().localToWorldMatrix() * glm::translate(glm::mat4(1.0f), c.localCenter()) *
                    glm::scale(glm::mat4(1.0f), c.localSize());
    glm::vec3 mn(std::numeric_limits<float>::max()), mx(-std::numeric_limits<float>::max());
    // Bits 0, 1 and 2 of i choose the x, y and z side, giving all eight corners. Their extremes
    // form the world-aligned bounds, which for a rotated box are larger than the box itself.
    for (int i = 0; i < 8; ++i) {
        glm::vec3 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        glm::vec3 w(box * glm::vec4(corner, 1.0f));
        mn = glm::min(mn, w);
        mx = glm::max(mx, w);
    }
    c.min_ = mn;
    c.max_ = mx;
    // A flattened box (size 0 on an axis) still answers rays: keep the inverse finite.
    glm::mat4 safe = box;
    // Each column is one box edge in world space. One of almost no length is replaced by a tiny
    // edge along the matching axis; the bounds above keep the true flat shape.
    for (int a = 0; a < 3; ++a)
        if (glm::length(glm::vec3(safe[a])) < 1e-6f) safe[a] = glm::vec4(a == 0, a == 1, a == 2, 0) * 1e-6f;
    c.box_ = safe;
    c.toUnitFresh_ = false;
}

void PhysicsWorld::Unbin(Collider& c) {
    if (c.large_) {
        large_.erase(std::remove(large_.begin(), large_.end(), &c), large_.end());
        c.large_ = false;
        return;
    }
    for (int x = c.cx0_; x <= c.cx1_; ++x)
        for (int z = c.cz0_; z <= c.cz1_; ++z) {
            auto it = cells_.find(Key(x, z));
            if (it == cells_.end()) continue;
            auto& v = it->second;
            v.erase(std::remove(v.begin(), v.end(), &c), v.end());
            // Dropping emptied cells keeps the map limited to occupied columns as things move
            // about.
            if (v.empty()) cells_.erase(it);
        }
    // An empty range marks the collider as in no cell: a second Unbin loops over nothing, and
    // RefreshDirty cannot mistake the old range for a current one, since a real range has its end
    // at or after its start.
    c.cx1_ = c.cx0_ - 1;
}

void PhysicsWorld::Bin(Collider& c) {
    // floor, not truncation, so -0.5 falls in cell -1 rather than 0. Both ends are included: x
    // from 2.3 to 4.0 covers cells 2, 3 and 4. Height plays no part.
    int x0 = static_cast<int>(std::floor(c.min_.x)), x1 = static_cast<int>(std::floor(c.max_.x));
    int z0 = static_cast<int>(std::floor(c.min_.z)), z1 = static_cast<int>(std::floor(c.max_.z));
    if (x1 - x0 > kLargeCells || z1 - z0 > kLargeCells || !std::isfinite(c.min_.x) ||
        !std::isfinite(c.max_.z)) {
        c.large_ = true;
        large_.push_back(&c);
        return;
    }
    c.cx0_ = x0, c.cx1_ = x1, c.cz0_ = z0, c.cz1_ = z1;
    for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z) cells_[Key(x, z)].push_back(&c);
    // Extent of all cells ever filled, used to end ray walks. Unbin does not shrink it, so it may
    // be wider than what is occupied now, which costs a ray some empty steps but loses no hit.
    if (maxCx_ < minCx_) {
        minCx_ = x0, maxCx_ = x1, minCz_ = z0, maxCz_ = z1;
    } else {
        minCx_ = std::min(minCx_, x0), maxCx_ = std::max(maxCx_, x1);
        minCz_ = std::min(minCz_, z0), maxCz_ = std::max(maxCz_, z1);
    }
}

void PhysicsWorld::RefreshDirty() {
    if (dirty_.empty()) return;
    std::vector<Collider*> work;
    // The list is taken over whole, so a collider marked dirty during the loop lands in the new
    // list and waits for the next refresh instead of disturbing this one.
    work.swap(dirty_);
    for (Collider* c : work) {
        if (!c) continue;
        c->dirtySlot_ = -1;
        if (!c->registered_) continue;
        // Cleared before the work, as MarkDirty ignores a collider whose flag is still set.
        c->dirty_ = false;
        Classify(*c);
        int ox0 = c->cx0_, ox1 = c->cx1_, oz0 = c->cz0_, oz1 = c->cz1_;
        bool wasLarge = c->large_;
        Refresh(*c);
        int x0 = static_cast<int>(std::floor(c->min_.x)), x1 = static_cast<int>(std::floor(c->max_.x));
        int z0 = static_cast<int>(std::floor(c->min_.z)), z1 = static_cast<int>(std::floor(c->max_.z));
        // The box itself is already updated; only the grid entries can stay. Moving from x
        // 2.3..3.1 to 2.4..3.2 still covers cells 2 and 3. A large box is always rebinned, because
        // its cell range is not kept.
        if (!wasLarge && x0 == ox0 && x1 == ox1 && z0 == oz0 && z1 == oz1)
            continue;  // same cells: most moves
        Unbin(*c);
        Bin(*c);
    }
}

// ---------------------------------------------------------------- rays
bool PhysicsWorld::TestRay(Collider& c, const glm::vec3& o, const glm::vec3& d, float best,
                           float& tHit) const {
    // Slab test in the box's unit cube. The direction is not normalised again after the transform,
    // so t stays a world distance. For a box 2 wide centred 5 ahead, lo is -2.5 and ld 0.5, giving
    // entry at 4 and exit at 6.
    const glm::mat4& toUnit = c.toUnit();
    glm::vec3 lo(toUnit * glm::vec4(o, 1.0f));
    glm::vec3 ld(toUnit * glm::vec4(d, 0.0f));
    constexpr float h = 0.5f;
    if (std::abs(lo.x) < h - kInsideEpsilon && std::abs(lo.y) < h - kInsideEpsilon &&
        std::abs(lo.z) < h - kInsideEpsilon)
        return false;  // starts inside: never reported
    float t0 = -std::numeric_limits<float>::infinity(), t1 = std::numeric_limits<float>::infinity();
    for (int a = 0; a < 3; ++a) {
        if (std::abs(ld[a]) < 1e-9f) {
            // Parallel to this slab: inside it strictly, or no hit (a ray in a face's plane grazes it).
            if (std::abs(lo[a]) >= h - kInsideEpsilon) return false;
            continue;
        }
        float inv = 1.0f / ld[a];
        float ta = (-h - lo[a]) * inv, tb = (h - lo[a]) * inv;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    // Only touching the box where the ray starts (leaving a face) is no hit.
    if (t1 <= kInsideEpsilon) return false;
    // A start on a face can give a slightly negative entry; it counts as distance 0.
    float t = std::max(t0, 0.0f);
    if (t > best) return false;
    tHit = t;
    return true;
}

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                           float maxDistance) {
    RefreshDirty();
    float len = glm::length(direction);
    if (len < 1e-9f || maxDistance < 0.0f) return false;
    glm::vec3 d = direction / len;
    float best = maxDistance;
    Collider* found = nullptr;
    // A box is listed in every cell it covers; the new stamp lets the test below run once per box
    // and query without clearing any flags.
    ++stamp_;
    size_t candidates = 0;
    auto test = [&](Collider* c) {
        if (c->stamp_ == stamp_) return;
        c->stamp_ = stamp_;
        if (c->isTrigger || !c->isActiveAndEnabled()) return;
        ++candidates;
        float t;
        // At equal distance the lower id wins, so the result does not depend on the order in which
        // cells and lists are visited.
        if (TestRay(*c, origin, d, best, t) && (!found || t < best || (t == best && c->id_ < found->id_))) {
            best = t;
            found = c;
        }
    };
    // Large boxes are in no cell, so they are tested first; a hit among them also shortens the
    // walk.
    for (Collider* c : large_) test(c);

    // Walk the grid cells the ray crosses on the ground plane, nearest first.
    int cx = static_cast<int>(std::floor(origin.x)), cz = static_cast<int>(std::floor(origin.z));
    auto visit = [&](int x, int z) {
        auto it = cells_.find(Key(x, z));
        if (it != cells_.end())
            for (Collider* c : it->second) test(c);
    };
    // A vertical ray stays in one column, and the divisions below would have nothing to work with.
    bool flat = std::abs(d.x) < 1e-9f && std::abs(d.z) < 1e-9f;
    if (flat || maxCx_ < minCx_) {
        visit(cx, cz);
    } else {
        int stepX = d.x > 0 ? 1 : (d.x < 0 ? -1 : 0), stepZ = d.z > 0 ? 1 : (d.z < 0 ? -1 : 0);
        float inf = std::numeric_limits<float>::infinity();
        // tMax is the distance to the next cell border on an axis, tDelta the distance between
        // borders. From x = 2.3 with d.x = 0.5 the first border, 3, is at 1.4 and the following
        // ones come every 2.
        float tMaxX = stepX ? ((stepX > 0 ? (cx + 1 - origin.x) : (origin.x - cx)) / std::abs(d.x)) : inf;
        float tMaxZ = stepZ ? ((stepZ > 0 ? (cz + 1 - origin.z) : (origin.z - cz)) / std::abs(d.z)) : inf;
        float tDeltaX = stepX ? 1.0f / std::abs(d.x) : inf, tDeltaZ = stepZ ? 1.0f / std::abs(d.z) : inf;
        float tCell = 0.0f;
        for (;;) {
            visit(cx, cz);
            // Stop once the nearest hit lies before this cell's exit, or the ray left the occupied area.
            float tExit = std::min(tMaxX, tMaxZ);
            if (found && best <= tExit) break;
            if (tExit > best) break;
            // Only leaving in the direction of travel ends the walk; a ray that starts outside the
            // occupied area and heads towards it goes on.
            if ((stepX > 0 && cx > maxCx_) || (stepX < 0 && cx < minCx_) || (stepZ > 0 && cz > maxCz_) ||
                (stepZ < 0 && cz < minCz_))
                break;
            if (tMaxX < tMaxZ) {
                cx += stepX;
                tCell = tMaxX;
                tMaxX += tDeltaX;
            } else {
                cz += stepZ;
                tCell = tMaxZ;
                tMaxZ += tDeltaZ;
            }
            if (tCell > best) break;
        }
    }
    lastCandidates_ = candidates;
    // On a miss hit is left untouched.
    if (!found) return false;
    hit.collider = found;
    hit.distance = best;
    hit.point = origin + d * best;
    return true;
}

// ---------------------------------------------------------------- fixed step
void PhysicsWorld::Step(float dt) {
    // Copy: a body's move may not change the list, but hooks below may.
    std::vector<Rigidbody*> bodies = bodies_;
    for (Rigidbody* b : bodies) {
        if (!b->isActiveAndEnabled()) continue;
        if (!b->isKinematic) {
            float m = std::max(b->mass, 1e-6f);
            glm::vec3 acc = b->force_ / m + (b->useGravity ? gravity : glm::vec3(0.0f));
            // Velocity first, then position with the new velocity. From rest with an acceleration
            // of -10 and dt 0.02, velocity becomes -0.2 and the body moves -0.004 in the same
            // step.
            b->velocity += acc * dt;
            b->angularVelocity += b->torque_ / (m / 6.0f) * dt;
            Transform& t = b->transform();
            t.SetPosition(t.position() + b->velocity * dt);
            float w = glm::length(b->angularVelocity);
            // Turns by w * dt radians about a world axis, as the new rotation is applied on the
            // left. The threshold avoids dividing by a zero length.
            if (w > 1e-6f) t.SetRotation(glm::angleAxis(w * dt, b->angularVelocity / w) * t.rotation());
        }
        // Also cleared for kinematic bodies, so forces added meanwhile do not burst out when they
        // become dynamic. Inactive bodies skip this and keep theirs.
        b->force_ = glm::vec3(0.0f);
        b->torque_ = glm::vec3(0.0f);
    }
    FindTriggerPairs();
}

void PhysicsWorld::FindTriggerPairs() {
    RefreshDirty();
    std::unordered_map<uint64_t, Pair>& now = now_;
    now.clear();
    ++stamp_;
    for (Collider* t : triggers_) {
        // The flag may have changed without the collider being marked dirty, so it is checked
        // again here.
        if (!t->isTrigger || !t->isActiveAndEnabled()) continue;
        Rigidbody* rbT = t->attachedRigidbody();
        auto consider = [&](Collider* o) {
            if (o == t || !o->isActiveAndEnabled()) return;
            if (&o->gameObject() == &t->gameObject()) return;
            Rigidbody* rbO = o->attachedRigidbody();
            // At least one side needs a rigid body, kinematic or not; two fixed colliders never
            // report each other.
            if (!rbT && !rbO) return;
            if (rbT && rbT == rbO) return;  // parts of one body do not touch themselves
            // Compares world-aligned bounds, not the rotated boxes, and bounds that just touch
            // count as overlapping.
            if (o->max_.x < t->min_.x || o->min_.x > t->max_.x || o->max_.y < t->min_.y ||
                o->min_.y > t->max_.y || o->max_.z < t->min_.z || o->min_.z > t->max_.z)
                return;
            // Smaller id in the upper half, so both orders give one key: ids 7 and 3 become 3 <<
            // 32 | 7. Two triggers that find each other, or a pair sharing several cells, are thus
            // stored once.
            uint32_t a = std::min(t->id_, o->id_), b = std::max(t->id_, o->id_);
            uint64_t key = (static_cast<uint64_t>(a) << 32) | b;
            if (!now.count(key)) now.emplace(key, Pair{t->ref<Collider>(), o->ref<Collider>()});
        };
        for (Collider* o : large_) consider(o);
        if (t->large_) {
            // A large trigger has no cell range to walk, so it is compared with every registered
            // collider.
            colliders_.ForEach<Collider>([&](Collider& o) { consider(&o); });
            continue;
        }
        for (int x = t->cx0_; x <= t->cx1_; ++x)
            for (int z = t->cz0_; z <= t->cz1_; ++z) {
                auto it = cells_.find(Key(x, z));
                if (it == cells_.end()) continue;
                for (Collider* o : it->second) consider(o);
            }
    }
    // Deliver in a stable order (collider ids), so runs repeat exactly.
    std::vector<std::pair<uint64_t, Pair>> enters, stays, exits;
    for (auto& [k, p] : now) (contacts_.count(k) ? stays : enters).push_back({k, p});
    for (auto& [k, p] : contacts_)
        if (!now.count(k)) exits.push_back({k, p});
    auto byKey = [](auto& x, auto& y) { return x.first < y.first; };
    std::sort(enters.begin(), enters.end(), byKey);
    std::sort(stays.begin(), stays.end(), byKey);
    std::sort(exits.begin(), exits.end(), byKey);
    // Done before any hook runs, so hooks may add, move or remove colliders: the loops over the
    // lists are over and the three vectors hold their own copies.
    contacts_.swap(now_);

    auto deliver = [](Pair& p, void (Component::*hook)(Collider&)) {
        Collider* a = p.a.get();
        Collider* b = p.b.get();
        if (!a || !b) return;
        auto send = [hook](GameObject& obj, Collider& other) {
            // Hooks may add components to the object, which could invalidate an iteration over its
            // own list.
            std::vector<Component*> comps;
            for (auto& c : obj.components()) comps.push_back(c.get());
            for (Component* c : comps)
                if (c->isActiveAndEnabled()) (c->*hook)(other);
        };
        send(a->gameObject(), *b);
        // Both references are looked up again, since the first object's hooks may have destroyed
        // either collider.
        if ((b = p.b.get()) && (a = p.a.get())) send(b->gameObject(), *a);
    };
    for (auto& e : enters) deliver(e.second, &Component::OnTriggerEnter);
    for (auto& e : stays) deliver(e.second, &Component::OnTriggerStay);
    for (auto& e : exits) deliver(e.second, &Component::OnTriggerExit);
}

// ---------------------------------------------------------------- class-level view
bool Physics::Raycast(const glm::vec3& o, const glm::vec3& d, RaycastHit& hit, float maxDistance) {
    return World::Current()->physics().Raycast(o, d, hit, maxDistance);
}
bool Physics::Raycast(const glm::vec3& o, const glm::vec3& d, float maxDistance) {
    // For callers that only want yes or no; the search is the same and the details are dropped.
    RaycastHit hit;
    return World::Current()->physics().Raycast(o, d, hit, maxDistance);
}

}  // namespace engine
