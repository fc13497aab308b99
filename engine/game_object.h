#pragma once
// Scene objects, their transforms and their components.
//
// Every behaviour of the game is a component on a scene object. A component class derives from
// `Behaviour<Self>` (which gives it the copy used by cloning) and overrides the lifecycle hooks it
// needs. The world calls them in the frame order of the engine:
//   Awake, OnEnable  - inside the call that creates or clones the object (or activates it);
//   Start            - once, before the component's first Update;
//   Update           - every frame while the object is active and the component enabled;
//   OnTriggerEnter/Stay/Exit - on fixed physics steps;
//   OnDisable, OnDestroy, OnApplicationPause, OnApplicationQuit.
//
// Ownership: live objects belong to their World; templates belong to the template store. Both hand
// out plain references; hold `Ref<>` across frames, since a raw pointer does not know its target died.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {

class World;
class GameObject;
class Component;
class Collider;

enum class Space { Self, World };

// Rotation helpers with the game's conventions: +y up, +z forward, angles in degrees.
namespace rot {
glm::quat Euler(float xDeg, float yDeg, float zDeg);
inline glm::quat Euler(const glm::vec3& e) {
    return Euler(e.x, e.y, e.z);
}
glm::vec3 ToEuler(const glm::quat& q);  // inverse of Euler, each angle in [0, 360)
glm::quat AngleAxis(float deg, const glm::vec3& axis);
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = glm::vec3(0, 1, 0));
glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t);  // t clamped to [0, 1]
}  // namespace rot

// translate(p) * mat4_cast(q) * scale(s), and parent times that: the same matrices, made without the
// general products.
glm::mat4 ComposeTrs(const glm::vec3& p, const glm::quat& q, const glm::vec3& s);
glm::mat4 ComposeTrs(const glm::mat4& parent, const glm::vec3& p, const glm::quat& q, const glm::vec3& s);

class Transform {
public:
    GameObject& gameObject() const { return *owner_; }

    glm::vec3 position() const;
    void SetPosition(const glm::vec3& p);
    const glm::vec3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const glm::vec3& p);

    glm::quat rotation() const;
    void SetRotation(const glm::quat& q);
    const glm::quat& localRotation() const { return localRotation_; }
    void SetLocalRotation(const glm::quat& q);
    glm::vec3 eulerAngles() const { return rot::ToEuler(rotation()); }
    void SetEulerAngles(const glm::vec3& e) { SetRotation(rot::Euler(e)); }
    glm::vec3 localEulerAngles() const { return rot::ToEuler(localRotation_); }
    void SetLocalEulerAngles(const glm::vec3& e) { SetLocalRotation(rot::Euler(e)); }

    const glm::vec3& localScale() const { return localScale_; }
    void SetLocalScale(const glm::vec3& s);
    glm::vec3 lossyScale() const;

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    void Translate(const glm::vec3& delta, Space space = Space::World);
    void Rotate(const glm::vec3& eulerDeg, Space space = Space::Self);

    Transform* parent() const { return parent_; }
    // Re-parents; with worldPositionStays the world placement is kept, else the local values are.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    int childCount() const {
        Tidy();
        return static_cast<int>(children_.size());
    }
    Transform* GetChild(int i) const {
        Tidy();
        return children_.at(static_cast<size_t>(i));
    }
    const std::vector<Transform*>& children() const {
        Tidy();
        return children_;
    }
    Transform* Find(std::string_view childName) const;  // a direct child by name
    int GetSiblingIndex() const;

    const glm::mat4& localToWorldMatrix() const;
    // Kept until this transform or an ancestor changes: children placed in world space ask for it.
    const glm::mat4& worldToLocalMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& p) const {
        return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1));
    }
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const {
        return glm::vec3(worldToLocalMatrix() * glm::vec4(p, 1));
    }

    // Bumped whenever an object anywhere changes parent or a rigid body is added or removed, so a
    // collider's body can be kept until then. (Destroying a tree needs no bump: whatever below it
    // could have pointed into it goes with it.)
    static uint64_t hierarchyVersion() { return hierarchyVersion_; }
    static void HierarchyChanged() { ++hierarchyVersion_; }

private:
    friend class GameObject;
    friend class World;
    // `level`: only the height changed, and it stays a height all the way to world space, so what
    // this subtree covers across the ground is the same (boxes keep their cells).
    void MarkDirty(bool level = false);
    // A child leaving its parent leaves a hole in the parent's list at once (no search, no shifting:
    // a row of thousands of children can lose them all in one frame); the list closes up, keeping
    // its order, the next time anyone reads it.
    void Unlink();
    void Adopt(Transform& child);
    void Tidy() const {
        if (childHoles_) CloseHoles();
    }
    void CloseHoles() const;

    GameObject* owner_ = nullptr;
    Transform* parent_ = nullptr;
    mutable std::vector<Transform*> children_;  // null where a child left since the last read
    mutable uint32_t childHoles_ = 0;
    uint32_t siblingSlot_ = 0;  // where this transform sits in its parent's children_
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1, 0, 0, 0};
    glm::vec3 localScale_{1.0f};
    mutable glm::mat4 world_{1.0f};
    mutable glm::mat4 worldInverse_{1.0f};
    mutable bool dirty_ = true;
    mutable bool acrossDirty_ = true;  // dirty by more than a change of height
    // Some descendant may have its matrix worked out since it was last marked across the ground. When
    // not, a move needs no walk below: everything there is dirty already (a sea of tiles that nobody
    // draws follows the camera at no cost).
    mutable bool cleanBelow_ = false;
    mutable bool inverseFresh_ = false;
    // A stamp, not game state, one per thread: a change in one world only makes the colliders of
    // the thread's other worlds look again.
    static inline thread_local constinit uint64_t hierarchyVersion_ = 1;
};

class Component {
public:
    Component() = default;
    // Cloning copies a component's tunables and state; its place in a world is never copied.
    Component(const Component& o) : showsOnly_(o.showsOnly_), enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    const std::string& name() const;
    bool CompareTag(std::string_view tag) const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool alive() const { return life_ && life_->alive; }

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Timed routines owned by this component.
    RoutineId StartCoroutine(Routine r);
    void StopCoroutine(RoutineId id);
    void StopAllCoroutines();

    template <class T = Component>
    Ref<T> ref() {
        return Ref<T>(static_cast<T*>(this), life_);
    }

    // Lifecycle hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnTriggerEnter(Collider& other) {}
    virtual void OnTriggerStay(Collider& other) {}
    virtual void OnTriggerExit(Collider& other) {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationQuit() {}
    virtual void OnDestroy() {}

    virtual std::unique_ptr<Component> CloneComponent() const = 0;

protected:
    // What the physics needs to know about a component the moment it is added, without a cast.
    enum class PhysicsRole : uint8_t { None, Collider, Body };
    PhysicsRole physicsRole_ = PhysicsRole::None;
    // Its Update only moves what is seen (a coin's turn, a wing's beat): a world no one sees skips it.
    bool showsOnly_ = false;

private:
    friend class GameObject;
    friend class World;
    friend class LiveList;
    template <class, class>
    friend class Behaviour;

    GameObject* owner_ = nullptr;
    std::shared_ptr<LifeToken> life_;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableSent_ = false;   // OnEnable delivered and not yet undone by OnDisable
    bool hasUpdate_ = true;     // false when the class keeps the empty Update (skipped by the frame)
    int routines_ = 0;          // live routines owned, so destroying needs no scan when 0
    bool startQueued_ = false;  // waiting in its world's list of components that may start
    uint64_t seq_ = 0;          // creation order in its world
    int32_t liveSlot_ = -1;     // its place in the LiveList that holds it (one at most)
    int32_t worldSlot_ = -1;    // its place in its world's list of components
    int32_t updateSlot_ = -1;   // ... and of the ones with an Update
    uint32_t kind_ = 0;         // its class's list in its world (FindObjectsOfType)
    int32_t kindSlot_ = -1;     // its place there
};

// Base for every concrete component: `class Coin : public engine::Behaviour<Coin> {...}`.
// An intermediate base can be named: `class BoxCollider : public Behaviour<BoxCollider, Collider>`.
template <class Derived, class Base = Component>
class Behaviour : public Base {
public:
    Behaviour() { this->hasUpdate_ = !std::is_same_v<decltype(&Derived::Update), void (Component::*)()>; }
    Behaviour(const Behaviour& o) : Base(o) { this->hasUpdate_ = o.hasUpdate_; }
    std::unique_ptr<Component> CloneComponent() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& name() const { return name_; }
    void SetName(std::string n);
    const std::string& tag() const { return tag_; }
    void SetTag(std::string t);
    bool CompareTag(std::string_view t) const { return tag_ == t; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // Adds a component. On a live, active object its Awake and OnEnable run inside this call.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }

    // The first live component that is a T. The last two answers (misses too) are kept until the
    // object's components change, so the layout and the physics asking every frame cast nothing.
    template <class T>
    T* GetComponent() const {
        const std::type_info* want = &typeid(T);
        for (const Found& f : found_)
            if (f.type == want) return static_cast<T*>(f.at);
        T* hit = nullptr;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) {
                hit = t;
                break;
            }
        found_[foundNext_] = Found{want, hit};
        foundNext_ ^= 1;
        return hit;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) out.push_back(t);
        return out;
    }
    // Depth-first, this object first; inactive objects only with includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_ && !isTemplate()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* ch : transform_.children())
            if (auto* t = ch->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g;
             g = g->transform_.parent() ? &g->transform_.parent()->gameObject() : nullptr)
            if (auto* t = g->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    Ref<GameObject> ref() { return Ref<GameObject>(this, life_); }
    bool alive() const { return life_->alive; }
    bool isTemplate() const { return world_ == nullptr; }
    World* world() const { return world_; }
    uint64_t id() const { return id_; }
    bool dontDestroyOnLoad() const { return dontDestroyOnLoad_; }

    const std::vector<Collider*>& colliders() const { return colliders_; }

private:
    friend class World;
    friend class Transform;
    friend class Templates;
    friend class Component;
    friend class Collider;
    GameObject(World* world, std::string name, uint64_t id);

    void Attach(std::unique_ptr<Component> c);
    void RecomputeActive(bool parentActive);
    // A component came, went or died: GetComponent's kept answers no longer hold.
    void ForgetFound() const { found_[0] = found_[1] = Found{}; }
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_ && !isTemplate()) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) out.push_back(t);
        for (Transform* ch : transform_.children())
            ch->gameObject().CollectInChildren<T>(out, includeInactive);
    }

    World* world_ = nullptr;
    std::string name_;
    std::string tag_ = "Untagged";
    uint64_t id_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool awoken_ = false;  // lifecycle delivered (or deferred until the clone is complete)
    bool dontDestroyOnLoad_ = false;
    bool destroying_ = false;
    int32_t worldSlot_ = -1;  // its place in its world's list of objects
    uint16_t bodies_ = 0;     // live rigid bodies on it: a collider's body is found without a cast
    int32_t nameSlot_ = -1;   // its place among its world's objects of the same name
    int32_t tagSlot_ = -1;    // ... and of the same tag
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<Collider*> colliders_;
    std::shared_ptr<LifeToken> life_ = NewLifeToken();
    struct Found {
        const std::type_info* type = nullptr;  // what was asked for (typeid of the class)
        void* at = nullptr;                    // the answer, already cast; null for none
    };
    mutable Found found_[2];
    mutable uint8_t foundNext_ = 0;
};

// A template is a stored object tree that is cloned into the scene; it never runs.
// Templates live as long as the game's context (and the contexts of the worlds made inside it):
// their store outlives every scene.
using Prefab = GameObject*;

class Templates {
public:
    static GameObject& Create(std::string name, GameObject* parent = nullptr);
    // A built template under its name (the builders register what they make), and found by it: null
    // when none. The names go with the store.
    static void Register(const std::string& name, GameObject& tpl);
    static GameObject* Find(std::string_view name);
    static void Clear();  // every Prefab pointer of the current game dies
    static size_t Count();
    // Counts the clears, so a registry of Prefab pointers can tell that its pointers died with one.
    static uint64_t Generation();
    static void Clear(std::vector<std::unique_ptr<GameObject>>& objects);
};

template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
    return owner_->GetComponentInParent<T>();
}

// In the header: every frame asks it of every component that updates and of every box a search meets.
inline bool Component::isActiveAndEnabled() const {
    return enabled_ && alive() && owner_->activeInHierarchy();
}

}  // namespace engine
