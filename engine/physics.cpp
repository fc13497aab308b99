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
    if (bodyFor_ != Transform::hierarchyVersion()) {
        // GetComponentInParent<Rigidbody>, asking each object only whether it holds a body.
        body_ = nullptr;
        for (const GameObject* g = &gameObject(); g;
             g = g->transform().parent() ? &g->transform().parent()->gameObject() : nullptr)
            if (g->bodies_ > 0) {
                body_ = g->GetComponent<Rigidbody>();
                break;
            }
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

void Rigidbody::Awake() {
    if (auto* p = physicsOf(*this)) p->BodyArrived(gameObject());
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
    c.id_ = ++nextId_;
    colliders_.Add(c);
    // Binned (and sorted among triggers or not) at the next query: a box's centre, size and trigger
    // flag are often set right after it is added.
    c.dirty_ = true;
    c.level_ = false;
    if (c.dirtySlot_ < 0) {
        c.pending_ = false;
        c.dirtySlot_ = static_cast<int32_t>(dirty_.size());
        dirty_.push_back(&c);
    }
}

void PhysicsWorld::Unregister(Collider& c) {
    if (!c.registered_) return;
    if (closing_) {
        // Left on the lists, which go whole with the world; a ray from a hook no longer sees it.
        c.registered_ = false;
        return;
    }
    Unbin(c);
    c.registered_ = false;
    colliders_.Remove(c);
    if (c.dirtySlot_ >= 0) {
        if (c.pending_) {
            pending_[static_cast<size_t>(c.dirtySlot_)] = nullptr;
            ++pendingHoles_;
        } else {
            dirty_[static_cast<size_t>(c.dirtySlot_)] = nullptr;
        }
        c.dirtySlot_ = -1;
    }
    c.pending_ = false;
    c.dirty_ = false;
    DropTrigger(c);
    DropBodied(c);
}

void PhysicsWorld::MarkDirty(Collider& c, bool level) {
    if (!c.registered_) return;
    if (c.dirty_) {
        c.level_ = c.level_ && level;
        // Waiting for a ray, but its trigger flag or box may have changed: sort it again at the next step.
        if (c.pending_ && !level) {
            pending_[static_cast<size_t>(c.dirtySlot_)] = nullptr;
            ++pendingHoles_;
            c.pending_ = false;
            c.dirtySlot_ = static_cast<int32_t>(dirty_.size());
            dirty_.push_back(&c);
        }
        return;
    }
    c.dirty_ = true;
    c.level_ = level;
    c.dirtySlot_ = static_cast<int32_t>(dirty_.size());
    dirty_.push_back(&c);
}

void PhysicsWorld::BodyArrived(GameObject& obj) {
    for (Collider* c : obj.colliders()) MarkDirty(*c);
    for (Transform* ch : obj.transform().children())
        if (ch) BodyArrived(ch->gameObject());
}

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
    CountTrigger(c, +1);
}

void PhysicsWorld::DropTrigger(Collider& c) {
    if (!c.inTriggers_) return;
    auto at = std::lower_bound(triggers_.begin(), triggers_.end(), c.id_,
                               [](const Collider* a, uint32_t id) { return a->id_ < id; });
    if (at != triggers_.end() && *at == &c) triggers_.erase(at);
    c.inTriggers_ = false;
    CountTrigger(c, -1);
}

void PhysicsWorld::DropBodied(Collider& c) {
    if (!c.inBodied_) return;
    bodied_.erase(std::find(bodied_.begin(), bodied_.end(), &c));
    c.inBodied_ = false;
}

void PhysicsWorld::RegisterBody(Rigidbody& b) {
    if (b.registered_) return;
    b.registered_ = true;
    bodies_.push_back(&b);
}

void PhysicsWorld::UnregisterBody(Rigidbody& b) {
    if (!b.registered_) return;
    b.registered_ = false;
    if (closing_) return;  // the list goes whole with the world
    bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), &b), bodies_.end());
}

void PhysicsWorld::Refresh(Collider& c) {
    // box = world * translate(center) * scale(size), written out (the products with the identity add
    // only zeros). Its corners are box * (+-0.5, +-0.5, +-0.5, 1) = (+-h0 + +-h1) + (+-h2 + t) with the
    // halved columns h (halving is exact). A rounded sum grows with each of its terms, so on each axis
    // the least corner is the one with every term at its least, and the greatest the one with every
    // term at its greatest: two sums per axis give the bounds the eight corners give.
    const glm::mat4& w = c.transform().localToWorldMatrix();
    const glm::vec3 center = c.localCenter(), size = c.localSize();
    glm::mat4 box(w[0] * size.x, w[1] * size.y, w[2] * size.z,
                  w[0] * center.x + w[1] * center.y + w[2] * center.z + w[3]);
    for (int k = 0; k < 3; ++k) {
        const float a = std::abs(box[0][k] * 0.5f), b = std::abs(box[1][k] * 0.5f),
                    h = std::abs(box[2][k] * 0.5f);
        const float t = box[3][k];
        c.min_[k] = (-a + -b) + (-h + t);
        c.max_[k] = (a + b) + (h + t);
    }
    // A flattened box (size 0 on an axis) still answers rays: keep the inverse finite.
    for (int k = 0; k < 3; ++k) {
        const glm::vec3 col(box[k]);
        const bool longEnough =
            std::abs(col.x) >= 2e-6f || std::abs(col.y) >= 2e-6f || std::abs(col.z) >= 2e-6f;
        if (!longEnough && glm::length(col) < 1e-6f) box[k] = glm::vec4(k == 0, k == 1, k == 2, 0) * 1e-6f;
    }
    c.box_ = box;
    c.toUnitFresh_ = false;
}

// ---------------------------------------------------------------- cells
int32_t PhysicsWorld::CellTable::Find(CellKey key) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Slot(key);; i = (i + 1) & mask) {
        const int32_t at = slots_[i];
        if (at == kNone) return kNone;
        if (cells_[static_cast<size_t>(at)].key == key) return at;
    }
}

int32_t PhysicsWorld::CellTable::Get(CellKey key) {
    if (const int32_t at = Find(key); at != kNone) return at;
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    int32_t at;
    if (!free_.empty()) {
        at = free_.back();
        free_.pop_back();
    } else {
        at = static_cast<int32_t>(cells_.size());
        cells_.emplace_back();
    }
    Cell& cell = cells_[static_cast<size_t>(at)];
    cell.key = key;
    cell.triggers = 0;
    const size_t mask = slots_.size() - 1;
    size_t i = Slot(key);
    while (slots_[i] != kNone) i = (i + 1) & mask;
    slots_[i] = at;
    ++used_;
    return at;
}

void PhysicsWorld::CellTable::Erase(int32_t at) {
    const size_t mask = slots_.size() - 1;
    size_t i = Slot(cells_[static_cast<size_t>(at)].key);
    while (slots_[i] != at) i = (i + 1) & mask;
    // Linear probing without markers: later members of the run move back into the hole they can fill.
    for (size_t j = (i + 1) & mask; slots_[j] != kNone; j = (j + 1) & mask) {
        const size_t home = Slot(cells_[static_cast<size_t>(slots_[j])].key);
        const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (between) continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = kNone;
    --used_;
    free_.push_back(at);
}

void PhysicsWorld::CellTable::Grow() {
    const size_t size = slots_.empty() ? 256 : slots_.size() * 2;
    shift_ = 64 - static_cast<int>(std::log2(static_cast<double>(size)));
    slots_.assign(size, kNone);
    const size_t mask = size - 1;
    std::vector<bool> isFree(cells_.size(), false);
    for (int32_t f : free_) isFree[static_cast<size_t>(f)] = true;
    for (size_t at = 0; at < cells_.size(); ++at) {
        if (isFree[at]) continue;
        size_t i = Slot(cells_[at].key);
        while (slots_[i] != kNone) i = (i + 1) & mask;
        slots_[i] = static_cast<int32_t>(at);
    }
}

void PhysicsWorld::CountTrigger(Collider& c, int delta) {
    if (c.large_) return;
    for (int x = c.cx0_; x <= c.cx1_; ++x)
        for (int z = c.cz0_; z <= c.cz1_; ++z)
            if (const int32_t at = cells_.Find(Key(x, z)); at != CellTable::kNone)
                cells_[at].triggers = static_cast<uint32_t>(static_cast<int>(cells_[at].triggers) + delta);
}

void PhysicsWorld::Unbin(Collider& c) {
    if (c.large_) {
        large_.erase(std::remove(large_.begin(), large_.end(), &c), large_.end());
        c.large_ = false;
        return;
    }
    for (int x = c.cx0_; x <= c.cx1_; ++x)
        for (int z = c.cz0_; z <= c.cz1_; ++z) {
            const int32_t at = cells_.Find(Key(x, z));
            if (at == CellTable::kNone) continue;
            Cell& cell = cells_[at];
            auto& v = cell.items;
            v.erase(std::remove(v.begin(), v.end(), &c), v.end());
            if (c.inTriggers_) --cell.triggers;
            if (v.empty()) cells_.Erase(at);
        }
    c.cx1_ = c.cx0_ - 1;
}

void PhysicsWorld::Bin(Collider& c) {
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
        for (int z = z0; z <= z1; ++z) {
            Cell& cell = cells_[cells_.Get(Key(x, z))];
            cell.items.push_back(&c);
            if (c.inTriggers_) ++cell.triggers;
        }
    if (maxCx_ < minCx_) {
        minCx_ = x0, maxCx_ = x1, minCz_ = z0, maxCz_ = z1;
    } else {
        minCx_ = std::min(minCx_, x0), maxCx_ = std::max(maxCx_, x1);
        minCz_ = std::min(minCz_, z0), maxCz_ = std::max(maxCz_, z1);
    }
}

void PhysicsWorld::Remeasure(Collider& c) {
    c.dirty_ = false;
    Classify(c);
    int ox0 = c.cx0_, ox1 = c.cx1_, oz0 = c.cz0_, oz1 = c.cz1_;
    bool wasLarge = c.large_;
    Refresh(c);
    int x0 = static_cast<int>(std::floor(c.min_.x)), x1 = static_cast<int>(std::floor(c.max_.x));
    int z0 = static_cast<int>(std::floor(c.min_.z)), z1 = static_cast<int>(std::floor(c.max_.z));
    if (!wasLarge && x0 == ox0 && x1 == ox1 && z0 == oz0 && z1 == oz1) return;  // same cells: most moves
    Unbin(c);
    Bin(c);
}

void PhysicsWorld::RefreshDirty() {
    if (dirty_.empty() && pending_.empty()) return;
    refreshing_.clear();
    refreshing_.swap(dirty_);
    refreshing_.insert(refreshing_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    pendingHoles_ = 0;
    for (Collider* c : refreshing_) {
        if (!c) continue;
        c->dirtySlot_ = -1;
        c->pending_ = false;
        if (!c->registered_) continue;
        Remeasure(*c);
    }
    refreshing_.clear();
}

void PhysicsWorld::RefreshForContacts() {
    if (bodiedAt_ != Transform::hierarchyVersion()) {
        // A body came or went somewhere: the waiting boxes may have one now, the listed ones may not.
        bodiedAt_ = Transform::hierarchyVersion();
        for (Collider* c : pending_)
            if (c) {
                c->pending_ = false;
                c->dirtySlot_ = static_cast<int32_t>(dirty_.size());
                dirty_.push_back(c);
            }
        pending_.clear();
        pendingHoles_ = 0;
        for (size_t i = 0; i < bodied_.size();)
            if (!bodied_[i]->attachedRigidbody()) {
                bodied_[i]->inBodied_ = false;
                bodied_.erase(bodied_.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
    }
    if (dirty_.empty()) return;
    refreshing_.clear();
    refreshing_.swap(dirty_);
    for (Collider* c : refreshing_) {
        if (!c) continue;
        c->dirtySlot_ = -1;
        if (!c->registered_) continue;
        const bool bodied = c->attachedRigidbody() != nullptr;
        // Only rays ask about a plain box: it is measured at the next one. A trigger without a body that
        // only went up or down (a coin on a sinking row) is still in its cells: measured when a search
        // from a box with a body, or a ray, reaches them.
        const bool plain = !c->isTrigger && !c->inTriggers_;
        const bool levelTrigger = c->isTrigger && c->inTriggers_ && c->level_ && !c->large_;
        if (!bodied && (plain || levelTrigger)) {
            c->pending_ = true;
            c->dirtySlot_ = static_cast<int32_t>(pending_.size());
            pending_.push_back(c);
            continue;
        }
        Remeasure(*c);
        if (bodied && !c->inBodied_) {
            c->inBodied_ = true;
            bodied_.push_back(c);
        }
    }
    refreshing_.clear();
}

void PhysicsWorld::RefreshForRay() {
    RefreshForContacts();
    // The waiting boxes that moved across the ground may be in other cells now: measured at once. Those
    // that only went up or down are in the right cells, and measured when a ray reaches them.
    for (Collider*& c : pending_) {
        if (!c || (c->level_ && !c->large_)) continue;
        Collider& box = *c;
        c = nullptr;
        ++pendingHoles_;
        box.pending_ = false;
        box.dirtySlot_ = -1;
        Remeasure(box);
    }
    if (pendingHoles_ > 16 && pendingHoles_ * 2 > pending_.size()) {
        size_t at = 0;
        for (Collider* c : pending_)
            if (c) {
                c->dirtySlot_ = static_cast<int32_t>(at);
                pending_[at++] = c;
            }
        pending_.resize(at);
        pendingHoles_ = 0;
    }
}

bool PhysicsWorld::MeasureWaitingIn(const std::vector<Collider*>& cell, bool triggersOnly) {
    // The boxes here that went up or down since measured are measured now, before anyone reads the
    // cell (measuring may touch the grid, so the caller looks the cell up again when this says so).
    // A contact search reads only the triggers among them.
    visiting_.clear();
    for (Collider* c : cell)
        if (c->dirty_ && (!triggersOnly || c->inTriggers_)) visiting_.push_back(c);
    if (visiting_.empty()) return false;
    for (Collider* c : visiting_) MeasureOnVisit(*c);
    return true;
}

void PhysicsWorld::MeasureOnVisit(Collider& c) {
    if (c.dirtySlot_ >= 0) {
        if (c.pending_) {
            pending_[static_cast<size_t>(c.dirtySlot_)] = nullptr;
            ++pendingHoles_;
        } else {
            dirty_[static_cast<size_t>(c.dirtySlot_)] = nullptr;
        }
        c.pending_ = false;
        c.dirtySlot_ = -1;
    }
    Remeasure(c);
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

bool PhysicsWorld::RayMeets(Collider& c, const glm::vec3& origin, const glm::vec3& direction,
                            float maxDistance) {
    // The same box and the same test as a cast: measured first if it moved (after the moved boxes
    // with bodies, as a cast does), and only a solid, active box counts.
    float len = glm::length(direction);
    if (len < 1e-9f || maxDistance < 0.0f) return false;
    if (!c.registered_ || c.isTrigger || !c.isActiveAndEnabled()) return false;
    RefreshForContacts();
    if (c.dirty_) MeasureOnVisit(c);
    float t;
    return TestRay(c, origin, direction / len, maxDistance, t);
}

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                           float maxDistance) {
    RefreshForRay();
    float len = glm::length(direction);
    if (len < 1e-9f || maxDistance < 0.0f) return false;
    glm::vec3 d = direction / len;
    float best = maxDistance;
    Collider* found = nullptr;
    ++stamp_;
    size_t candidates = 0;
    auto test = [&](Collider* c) {
        if (c->stamp_ == stamp_) return;
        c->stamp_ = stamp_;
        if (c->isTrigger || !c->registered_ || !c->isActiveAndEnabled()) return;
        ++candidates;
        float t;
        if (TestRay(*c, origin, d, best, t) && (!found || t < best || (t == best && c->id_ < found->id_))) {
            best = t;
            found = c;
        }
    };
    for (Collider* c : large_) test(c);

    // Walk the grid cells the ray crosses on the ground plane, nearest first.
    int cx = static_cast<int>(std::floor(origin.x)), cz = static_cast<int>(std::floor(origin.z));
    auto visit = [&](int x, int z) {
        int32_t at = cells_.Find(Key(x, z));
        if (at == CellTable::kNone) return;
        if (MeasureWaitingIn(cells_[at].items, false)) {
            at = cells_.Find(Key(x, z));
            if (at == CellTable::kNone) return;
        }
        for (Collider* c : cells_[at].items) test(c);
    };
    bool flat = std::abs(d.x) < 1e-9f && std::abs(d.z) < 1e-9f;
    if (flat || maxCx_ < minCx_) {
        visit(cx, cz);
    } else {
        int stepX = d.x > 0 ? 1 : (d.x < 0 ? -1 : 0), stepZ = d.z > 0 ? 1 : (d.z < 0 ? -1 : 0);
        float inf = std::numeric_limits<float>::infinity();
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
    if (!found) return false;
    hit.collider = found;
    hit.distance = best;
    hit.point = origin + d * best;
    return true;
}

// ---------------------------------------------------------------- fixed step
void PhysicsWorld::Step(float dt) {
    // Copy: a body's move may not change the list, but hooks below may (kept for its memory).
    std::vector<Rigidbody*>& bodies = stepping_;
    bodies.assign(bodies_.begin(), bodies_.end());
    for (Rigidbody* b : bodies) {
        if (!b->isActiveAndEnabled()) continue;
        if (!b->isKinematic) {
            float m = std::max(b->mass, 1e-6f);
            glm::vec3 acc = b->force_ / m + (b->useGravity ? gravity : glm::vec3(0.0f));
            b->velocity += acc * dt;
            b->angularVelocity += b->torque_ / (m / 6.0f) * dt;
            Transform& t = b->transform();
            t.SetPosition(t.position() + b->velocity * dt);
            float w = glm::length(b->angularVelocity);
            if (w > 1e-6f) t.SetRotation(glm::angleAxis(w * dt, b->angularVelocity / w) * t.rotation());
        }
        b->force_ = glm::vec3(0.0f);
        b->torque_ = glm::vec3(0.0f);
    }
    FindTriggerPairs();
}

namespace {
bool Overlap(const glm::vec3& amin, const glm::vec3& amax, const glm::vec3& bmin, const glm::vec3& bmax) {
    return !(bmax.x < amin.x || bmin.x > amax.x || bmax.y < amin.y || bmin.y > amax.y || bmax.z < amin.z ||
             bmin.z > amax.z);
}
}  // namespace

void PhysicsWorld::Touch(Collider& a, Collider& b) {
    uint32_t lo = std::min(a.id_, b.id_), hi = std::max(a.id_, b.id_);
    found_.push_back({(static_cast<uint64_t>(lo) << 32) | hi, &a, &b});
}

// A trigger with a body of its own touches any box (not of its body), so it looks at all of them.
void PhysicsWorld::SearchFromTrigger(Collider& t, Rigidbody* rbT) {
    auto consider = [&](Collider* o) {
        if (o == &t || !o->isActiveAndEnabled()) return;
        if (&o->gameObject() == &t.gameObject()) return;
        if (rbT == o->attachedRigidbody()) return;  // parts of one body do not touch themselves
        if (!Overlap(t.min_, t.max_, o->min_, o->max_)) return;
        // Of two triggers the older hears first.
        if (IsSearchTrigger(*o) && o->id_ < t.id_)
            Touch(*o, t);
        else
            Touch(t, *o);
    };
    for (Collider* o : large_) consider(o);
    if (t.large_) {
        colliders_.ForEach<Collider>([&](Collider& o) { consider(&o); });
        return;
    }
    for (int x = t.cx0_; x <= t.cx1_; ++x)
        for (int z = t.cz0_; z <= t.cz1_; ++z) {
            const int32_t at = cells_.Find(Key(x, z));
            if (at == CellTable::kNone) continue;
            for (Collider* o : cells_[at].items) consider(o);
        }
}

void PhysicsWorld::FindTriggerPairs() {
    RefreshForContacts();
    // Every contact has a body on one side: search from the boxes with one (the character, the
    // obstacles), not from every trigger through every land cell.
    found_.clear();
    bool everything = false;
    for (size_t i = 0; i < bodied_.size(); ++i) {
        Collider& x = *bodied_[i];
        if (!x.isActiveAndEnabled()) continue;
        Rigidbody* rbX = x.attachedRigidbody();
        if (IsSearchTrigger(x)) {
            if (!everything) {
                RefreshDirty();  // it may touch a plain box: every box measured
                everything = true;
            }
            SearchFromTrigger(x, rbX);
            continue;
        }
        auto consider = [&](Collider* t) {
            if (!IsSearchTrigger(*t) || t == &x || !t->isActiveAndEnabled()) return;
            if (&t->gameObject() == &x.gameObject()) return;
            if (t->attachedRigidbody()) return;  // a trigger with a body finds its own contacts
            if (!Overlap(t->min_, t->max_, x.min_, x.max_)) return;
            Touch(*t, x);
        };
        if (x.large_) {
            for (Collider* t : triggers_) consider(t);
            continue;
        }
        for (Collider* t : large_) consider(t);
        for (int cx = x.cx0_; cx <= x.cx1_; ++cx)
            for (int cz = x.cz0_; cz <= x.cz1_; ++cz) {
                int32_t at = cells_.Find(Key(cx, cz));
                if (at == CellTable::kNone || cells_[at].triggers == 0) continue;
                if (MeasureWaitingIn(cells_[at].items, true)) {
                    at = cells_.Find(Key(cx, cz));
                    if (at == CellTable::kNone) continue;
                }
                for (Collider* t : cells_[at].items) consider(t);
            }
    }
    std::sort(found_.begin(), found_.end(), [](const Found& p, const Found& q) { return p.key < q.key; });
    now_.clear();
    for (const Found& f : found_)
        if (now_.empty() || now_.back().key != f.key)
            now_.push_back({f.key, f.a->ref<Collider>(), f.b->ref<Collider>()});

    // Deliver in a stable order (collider ids), so runs repeat exactly: enters, stays, exits.
    std::vector<Pair*>& enters = enters_;
    std::vector<Pair*>& stays = stays_;
    std::vector<Pair*>& exits = exits_;
    enters.clear(), stays.clear(), exits.clear();
    size_t i = 0, j = 0;
    while (i < now_.size() || j < contacts_.size()) {
        if (j == contacts_.size() || (i < now_.size() && now_[i].key < contacts_[j].key)) {
            enters.push_back(&now_[i++]);
        } else if (i == now_.size() || contacts_[j].key < now_[i].key) {
            exits.push_back(&contacts_[j++]);
        } else {
            stays.push_back(&now_[i++]);
            ++j;
        }
    }
    contacts_.swap(now_);  // the lists point into both: now_ keeps the last step's pairs for the exits

    auto deliver = [](Pair& p, void (Component::*hook)(Collider&)) {
        Collider* a = p.a.get();
        Collider* b = p.b.get();
        if (!a || !b) return;
        auto send = [hook](GameObject& obj, Collider& other) {
            Component* few[16];
            std::vector<Component*> many;
            Component** comps = few;
            const size_t n = obj.components().size();
            if (n > 16) {
                many.resize(n);
                comps = many.data();
            }
            for (size_t k = 0; k < n; ++k) comps[k] = obj.components()[k].get();
            for (size_t k = 0; k < n; ++k)
                if (comps[k]->isActiveAndEnabled()) (comps[k]->*hook)(other);
        };
        send(a->gameObject(), *b);
        if ((b = p.b.get()) && (a = p.a.get())) send(b->gameObject(), *a);
    };
    for (Pair* e : enters) deliver(*e, &Component::OnTriggerEnter);
    for (Pair* e : stays) deliver(*e, &Component::OnTriggerStay);
    for (Pair* e : exits) deliver(*e, &Component::OnTriggerExit);
}

// ---------------------------------------------------------------- class-level view
bool Physics::Raycast(const glm::vec3& o, const glm::vec3& d, RaycastHit& hit, float maxDistance) {
    return World::Current()->physics().Raycast(o, d, hit, maxDistance);
}
bool Physics::RayMeets(Collider& c, const glm::vec3& o, const glm::vec3& d, float maxDistance) {
    return World::Current()->physics().RayMeets(c, o, d, maxDistance);
}
bool Physics::Raycast(const glm::vec3& o, const glm::vec3& d, float maxDistance) {
    RaycastHit hit;
    return World::Current()->physics().Raycast(o, d, hit, maxDistance);
}

}  // namespace engine
