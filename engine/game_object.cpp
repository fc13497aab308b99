#include "engine/game_object.h"

#include <map>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/context.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/world.h"

namespace engine {

// ---------------------------------------------------------------- rotations
namespace rot {

// The axis may have any length except zero, which cannot be normalised.
glm::quat AngleAxis(float deg, const glm::vec3& axis) {
    return glm::angleAxis(glm::radians(deg), glm::normalize(axis));
}

// Applied as z first, then x, then y: yaw stays a clean turn about up whatever the pitch.
glm::quat Euler(float xDeg, float yDeg, float zDeg) {
    return AngleAxis(yDeg, {0, 1, 0}) * AngleAxis(xDeg, {1, 0, 0}) * AngleAxis(zDeg, {0, 0, 1});
}

// Reads the angles off the matrix. Pitch comes from asin, so it stays within 90 degrees of level
// and other poses come back as an equivalent triple: Euler(100, 0, 0) returns (80, 180, 180).
glm::vec3 ToEuler(const glm::quat& qIn) {
    glm::quat q = glm::normalize(qIn);
    glm::mat3 m = glm::mat3_cast(q);
    // m = Ry * Rx * Rz; m[col][row].
    float sx = -m[2][1];
    // Rounding can push the sine slightly past 1, where asin would return NaN.
    sx = std::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Within about 0.26 degrees of vertical, cos(x) nearly vanishes from both atan2 calls, and yaw
    // and roll could no longer be told apart.
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: fold the roll into the yaw.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    auto wrap = [](float rad) {
        float d = glm::degrees(rad);
        d = std::fmod(d, 360.0f);
        if (d < 0) d += 360.0f;
        // A tiny negative angle becomes almost 360 after the wrap; snapping it to 0 keeps the
        // result below 360 and steady around zero.
        if (d >= 359.9995f) d = 0.0f;
        return d;
    };
    return {wrap(x), wrap(y), wrap(z)};
}

// Builds an orthonormal basis with right, up and forward as its columns. The given up only steers
// the roll, as the real up is recomputed from the other two. A forward of almost no length gives
// the identity.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    float len = glm::length(forward);
    if (len < 1e-6f) return glm::quat(1, 0, 0, 0);
    glm::vec3 f = forward / len;
    glm::vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) r = glm::cross(glm::vec3(0, 0, 1), f);  // forward along up
    // Reached when forward lies along z too, so x is certain to be perpendicular to it.
    if (glm::length(r) < 1e-6f) r = glm::vec3(1, 0, 0);
    r = glm::normalize(r);
    glm::vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t) {
    return glm::slerp(a, b, std::clamp(t, 0.0f, 1.0f));
}

}  // namespace rot

// ---------------------------------------------------------------- matrices
// translate(p) * rotate(q) * scale(s), and `parent` times that, written out. The terms glm's general
// products add for the identity's zeros are zeros, which change no sum but a zero's sign, so every
// entry is the value those products give (the position column bit for bit: a zero there comes out +0,
// as the products make it), for a small part of the work.
glm::mat4 ComposeTrs(const glm::vec3& p, const glm::quat& q, const glm::vec3& s) {
    const glm::mat3 r = glm::mat3_cast(q);
    return glm::mat4(glm::vec4(r[0] * s.x, 0.0f), glm::vec4(r[1] * s.y, 0.0f), glm::vec4(r[2] * s.z, 0.0f),
                     glm::vec4(p + 0.0f, 1.0f));
}

glm::mat4 ComposeTrs(const glm::mat4& parent, const glm::vec3& p, const glm::quat& q, const glm::vec3& s) {
    const glm::mat3 r = glm::mat3_cast(q);
    const glm::vec3 c0 = r[0] * s.x, c1 = r[1] * s.y, c2 = r[2] * s.z, t = p + 0.0f;
    const glm::vec4 &a0 = parent[0], &a1 = parent[1], &a2 = parent[2], &a3 = parent[3];
    // glm's order: ((a0 b0 + a1 b1) + a2 b2) + a3 b3, where b3 is 0 in the first three columns and 1 in the
    // last.
    return glm::mat4(a0 * c0.x + a1 * c0.y + a2 * c0.z, a0 * c1.x + a1 * c1.y + a2 * c1.z,
                     a0 * c2.x + a1 * c2.y + a2 * c2.z, a0 * t.x + a1 * t.y + a2 * t.z + a3);
}

// ---------------------------------------------------------------- transform
void Transform::MarkDirty(bool level) {
    // A dirty node's whole subtree is already dirty, at least as much: only a move across the ground
    // after a change of height has more to tell.
    if (dirty_ && (level || acrossDirty_)) return;
    dirty_ = true;
    inverseFresh_ = false;
    acrossDirty_ = acrossDirty_ || !level;
    if (owner_->world_)
        for (Collider* c : owner_->colliders_) owner_->world_->physics().MarkDirty(*c, level);
    if (!cleanBelow_) return;
    for (Transform* ch : children_)
        if (ch) ch->MarkDirty(level);
    if (!level) cleanBelow_ = false;
}

// Leaves siblings in their slots, so their siblingSlot_ values stay right. It marks nothing dirty;
// SetParent does that once the new links are in place.
void Transform::Unlink() {
    if (!parent_) return;
    Transform* p = parent_;
    if (siblingSlot_ < p->children_.size() && p->children_[siblingSlot_] == this) {
        p->children_[siblingSlot_] = nullptr;
        ++p->childHoles_;
    }
    parent_ = nullptr;
}

// The child must already be unlinked from its old parent. Its slot is an index into the raw list,
// holes included.
void Transform::Adopt(Transform& child) {
    // Holes are closed before they outnumber the children, so the list stays about as long as the family.
    if (childHoles_ > 16 && childHoles_ * 2 > children_.size()) CloseHoles();
    child.parent_ = this;
    child.siblingSlot_ = static_cast<uint32_t>(children_.size());
    children_.push_back(&child);
}

// Compacts in place, which works because the write index never passes the read position. [A, null,
// C] becomes [A, C], and C's slot drops from 2 to 1.
void Transform::CloseHoles() const {
    size_t at = 0;
    for (Transform* c : children_)
        if (c) {
            c->siblingSlot_ = static_cast<uint32_t>(at);
            children_[at++] = c;
        }
    children_.resize(at);
    childHoles_ = 0;
}

const glm::mat4& Transform::localToWorldMatrix() const {
    if (dirty_) {
        world_ = parent_
                     ? ComposeTrs(parent_->localToWorldMatrix(), localPosition_, localRotation_, localScale_)
                     : ComposeTrs(localPosition_, localRotation_, localScale_);
        dirty_ = false;
        acrossDirty_ = false;
        inverseFresh_ = false;
        for (Transform* p = parent_; p; p = p->parent_) p->cleanBelow_ = true;
    }
    return world_;
}

const glm::mat4& Transform::worldToLocalMatrix() const {
    const glm::mat4& m = localToWorldMatrix();
    if (!inverseFresh_) {
        worldInverse_ = glm::inverse(m);
        inverseFresh_ = true;
    }
    return worldInverse_;
}

glm::vec3 Transform::position() const {
    return glm::vec3(localToWorldMatrix()[3]);
}

void Transform::SetPosition(const glm::vec3& p) {
    if (parent_)
        SetLocalPosition(glm::vec3(parent_->worldToLocalMatrix() * glm::vec4(p, 1.0f)));
    else
        SetLocalPosition(p);
}

void Transform::SetLocalPosition(const glm::vec3& p) {
    // A change of height alone stays one in world space when this object's up is the world's up
    // (no parent, or one not tilted): rows sinking, a character falling. A parent whose matrix is not
    // worked out yet is not asked (that would cost what this saves): the move counts as any move.
    bool level = p.x == localPosition_.x && p.z == localPosition_.z;
    if (level && parent_) {
        const glm::vec4& up = parent_->world_[1];
        level = !parent_->dirty_ && up.x == 0.0f && up.z == 0.0f;
    }
    localPosition_ = p;
    dirty_ = false;  // force the walk: children must hear of it
    MarkDirty(level);
}

glm::quat Transform::rotation() const {
    // Multiplied up the chain rather than taken from the matrix, so scale cannot distort it.
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(const glm::quat& q) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::SetLocalRotation(const glm::quat& q) {
    localRotation_ = glm::normalize(q);
    dirty_ = false;
    MarkDirty();
}

void Transform::SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    dirty_ = false;
    MarkDirty();
}

glm::vec3 Transform::lossyScale() const {
    // Multiplies axis by axis and takes no account of rotations between the levels.
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void Transform::Translate(const glm::vec3& d, Space space) {
    // In Self space the step is turned but not scaled: with a yaw of 90 degrees, (0, 0, 1) moves
    // the object by one unit along +x.
    SetPosition(position() + (space == Space::World ? d : rotation() * d));
}

void Transform::Rotate(const glm::vec3& e, Space space) {
    glm::quat r = rot::Euler(e);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * r);
    else
        SetRotation(r * rotation());
}

Transform* Transform::Find(std::string_view n) const {
    // Closes the holes first, so the loop can follow each pointer without a null test.
    Tidy();
    for (Transform* c : children_)
        if (c->owner_->name() == n) return c;
    return nullptr;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    parent_->Tidy();
    return static_cast<int>(siblingSlot_);
}

void Transform::SetParent(Transform* np, bool stays) {
    if (np == parent_) return;
    // A bare new object (a clone being put together) cannot change what any collider belongs to.
    if (!owner_->components_.empty() || children_.size() != childHoles_) HierarchyChanged();
    for (Transform* p = np; p; p = p->parent_)
        if (p == this) {
            Debug::LogError("SetParent: an object cannot become a child of its own descendant");
            return;
        }
    glm::vec3 wp = position();
    glm::quat wr = rotation();
    glm::vec3 ws = lossyScale();
    Unlink();
    if (np) np->Adopt(*this);
    if (stays) {
        glm::vec3 ps = np ? np->lossyScale() : glm::vec3(1.0f);
        localScale_ = glm::vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                                ps.z != 0 ? ws.z / ps.z : ws.z);
        localRotation_ = np ? glm::normalize(glm::inverse(np->rotation()) * wr) : wr;
        localPosition_ = np ? glm::vec3(np->worldToLocalMatrix() * glm::vec4(wp, 1.0f)) : wp;
    }
    dirty_ = false;
    MarkDirty();
    owner_->RecomputeActive(np ? np->owner_->activeInHierarchy() : true);
}

// ---------------------------------------------------------------- component
Component::~Component() = default;

Transform& Component::transform() const {
    return owner_->transform();
}
const std::string& Component::name() const {
    return owner_->name();
}
bool Component::CompareTag(std::string_view t) const {
    return owner_->CompareTag(t);
}

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (on && owner_ && owner_->world_) owner_->world_->MayStart(*this);
    if (!alive() || owner_->isTemplate() || !awoken_ || !owner_->activeInHierarchy()) return;
    if (on && !enableSent_) {
        enableSent_ = true;
        OnEnable();
    } else if (!on && enableSent_) {
        enableSent_ = false;
        OnDisable();
    }
}

RoutineId Component::StartCoroutine(Routine r) {
    if (!owner_ || !owner_->world_) {
        Debug::LogError("StartCoroutine: a template cannot run routines");
        // Id 0 stands for no routine, and StopCoroutine ignores it.
        return 0;
    }
    return owner_->world_->StartRoutine(*this, std::move(r));
}
void Component::StopCoroutine(RoutineId id) {
    if (owner_ && owner_->world_ && id) owner_->world_->StopRoutine(*this, id);
}
void Component::StopAllCoroutines() {
    if (owner_ && owner_->world_) owner_->world_->StopAllRoutines(*this);
}

// ---------------------------------------------------------------- game object
GameObject::GameObject(World* world, std::string name, uint64_t id)
    : world_(world), name_(std::move(name)), id_(id) {
    // The transform keeps a raw pointer back, so an object has to stay at one address for life.
    transform_.owner_ = this;
}

GameObject::~GameObject() = default;

void GameObject::SetName(std::string n) {
    if (n == name_) return;
    std::string old = std::move(name_);
    name_ = std::move(n);
    // name_ already holds the new name here, so the world is handed the old one as well. Templates
    // and dead objects change without notice.
    if (world_ && alive()) world_->OnRenamed(*this, old);
}

void GameObject::SetTag(std::string t) {
    if (t == tag_) return;
    std::string old = std::move(tag_);
    tag_ = std::move(t);
    if (world_ && alive()) world_->OnRetagged(*this, old);
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component& comp = *c;
    comp.owner_ = this;
    comp.life_ = NewLifeToken();
    if (comp.physicsRole_ == Component::PhysicsRole::Body) {
        Transform::HierarchyChanged();
        ++bodies_;
    }
    if (comp.physicsRole_ == Component::PhysicsRole::Collider)
        colliders_.push_back(static_cast<Collider*>(&comp));
    components_.push_back(std::move(c));
    ForgetFound();
    if (!world_) return;
    world_->RegisterComponent(comp);
    if (awoken_ && activeInHierarchy_) {
        comp.awoken_ = true;
        comp.Awake();
        if (comp.alive() && comp.enabled_ && activeInHierarchy_ && !comp.enableSent_) {
            comp.enableSent_ = true;
            comp.OnEnable();
        }
    }
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    // Under an inactive parent the combined state stays false, so only activeSelf_ changes.
    RecomputeActive(transform_.parent() ? transform_.parent()->gameObject().activeInHierarchy() : true);
}

void GameObject::RecomputeActive(bool parentActive) {
    bool now = parentActive && activeSelf_;
    // Unchanged here, unchanged below: each child's state follows from ours and its own flag alone.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    if (now && world_)
        for (auto& c : components_) world_->MayStart(*c);
    if (world_ && alive() && !destroying_) {
        if (now)
            world_->DeliverEnable(*this);
        else
            world_->DeliverDisable(*this);
    }
    // Copy: a hook may re-parent while we walk.
    std::vector<Transform*> kids = transform_.children();
    for (Transform* ch : kids) ch->owner_->RecomputeActive(activeInHierarchy_);
}

// ---------------------------------------------------------------- templates
namespace {
// The game's templates: built data, shared with every world made inside the context that built them.
struct TemplateStore {
    static constexpr bool kSharedWithNewWorlds = true;
    std::vector<std::unique_ptr<GameObject>> objects;
    std::map<std::string, GameObject*, std::less<>> byName;
    uint64_t generation = 0;
    ~TemplateStore() { Templates::Clear(objects); }
};
TemplateStore& store() {
    return Context::Current().Get<TemplateStore>();
}
std::vector<std::unique_ptr<GameObject>>& templateStore() {
    return store().objects;
}
}  // namespace

GameObject& Templates::Create(std::string name, GameObject* parent) {
    auto obj = std::unique_ptr<GameObject>(new GameObject(nullptr, std::move(name), 0));
    GameObject& ref = *obj;
    // The store owns every node, children included, so Count counts them all. Growing it moves
    // only the pointers, and ref stays valid.
    templateStore().push_back(std::move(obj));
    if (parent) ref.transform().SetParent(&parent->transform(), false);
    return ref;
}

void Templates::Clear(std::vector<std::unique_ptr<GameObject>>& objects) {
    // References to a template read as empty once it is gone.
    for (auto& t : objects) t->life_->alive = false;
    objects.clear();
}

void Templates::Register(const std::string& name, GameObject& tpl) {
    store().byName[name] = &tpl;
}

GameObject* Templates::Find(std::string_view name) {
    auto& byName = store().byName;
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

void Templates::Clear() {
    store().byName.clear();
    Clear(templateStore());
    ++store().generation;
}

uint64_t Templates::Generation() {
    return store().generation;
}

size_t Templates::Count() {
    return templateStore().size();
}

}  // namespace engine
