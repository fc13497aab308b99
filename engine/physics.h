#pragma once
// Physics without a physics library: box colliders, triggers, rays and simple rigid bodies.
//
// - A ray returns the first NON-trigger collider it hits and never one it starts strictly inside.
//   A ray that only grazes a face (it runs in the face's plane) does not hit that box.
// - Trigger contacts (enter / stay / exit) are found on every fixed step and reported to the
//   components of both objects; one side of a pair must have a rigid body (on itself or a parent).
// - Colliders are binned in a grid of one-unit cells over the ground plane, so a short ray touches
//   a handful of boxes however large the board is.
// - A moved box is measured again when something can ask about it: a trigger or a box with a body at
//   the next fixed step (the contact search), any box at the next ray. A plain box (no trigger, no
//   body) that keeps moving between rays is measured once per ray, not once per step; one that only
//   went up or down (a sinking row, a falling tile) stays in its cells and is measured when a ray
//   reaches them.
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/game_object.h"
#include "engine/live_list.h"

namespace engine {

class Rigidbody;
class PhysicsWorld;

class Collider : public Component {
public:
    bool isTrigger = false;

    Collider() { physicsRole_ = PhysicsRole::Collider; }
    Collider(const Collider& o) : Component(o), isTrigger(o.isTrigger) {
        physicsRole_ = PhysicsRole::Collider;
    }

    // The body on this object or the nearest parent that has one; looked up again only after the
    // hierarchy changed (a re-parent, a component added or removed).
    Rigidbody* attachedRigidbody() const;
    // World-space bounding box (refreshed lazily from the transform).
    glm::vec3 boundsMin() const;
    glm::vec3 boundsMax() const;

    void OnEnable() final;
    void OnDisable() final;
    void OnDestroy() final;

    // Local box in the object's space: centre and size. Every collider here is a box.
    virtual glm::vec3 localCenter() const = 0;
    virtual glm::vec3 localSize() const = 0;

private:
    friend class PhysicsWorld;
    bool registered_ = false;
    bool dirty_ = true;
    bool inTriggers_ = false;  // listed among the triggers the step searches from
    bool inBodied_ = false;    // listed among the boxes with a body, which the step searches from
    bool pending_ = false;     // moved, waiting for the next ray (dirtySlot_ is then in pending_)
    bool level_ = false;       // moved only up or down since measured: still in the right cells
    int32_t dirtySlot_ = -1;   // its place in the list of moved colliders
    mutable Rigidbody* body_ = nullptr;
    mutable uint64_t bodyFor_ = 0;  // the hierarchy version body_ was looked up at
    uint32_t id_ = 0;
    uint32_t stamp_ = 0;
    bool large_ = false;
    int cx0_ = 0, cz0_ = 0, cx1_ = -1, cz1_ = -1;  // binned cell range (inclusive)
    glm::vec3 min_{0.0f}, max_{0.0f};
    // world -> unit box [-0.5, 0.5]^3, inverted from box_ when a ray first asks: boxes move every frame,
    // rays test few of them.
    const glm::mat4& toUnit() const;
    glm::mat4 box_{1.0f};  // unit box -> world
    mutable glm::mat4 toUnit_{1.0f};
    mutable bool toUnitFresh_ = true;
};

// Change `center`, `size` or `isTrigger` of a live box after its first frame? Call
// PhysicsWorld::MarkDirty on it (the box is re-measured and re-sorted at the next step or query).
class BoxCollider : public Behaviour<BoxCollider, Collider> {
public:
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};
    glm::vec3 localCenter() const override { return center; }
    glm::vec3 localSize() const override { return size; }
};

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

class Rigidbody : public Behaviour<Rigidbody> {
public:
    float mass = 1.0f;
    bool isKinematic = false;
    bool useGravity = true;
    glm::vec3 velocity{0.0f};
    glm::vec3 angularVelocity{0.0f};  // radians per second, world axes

    Rigidbody() { physicsRole_ = PhysicsRole::Body; }
    Rigidbody(const Rigidbody& o)
        : Behaviour(o),
          mass(o.mass),
          isKinematic(o.isKinematic),
          useGravity(o.useGravity),
          velocity(o.velocity),
          angularVelocity(o.angularVelocity) {
        physicsRole_ = PhysicsRole::Body;
    }

    void AddForce(const glm::vec3& f, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& t, ForceMode mode = ForceMode::Force);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    glm::vec3 force_{0.0f};
    glm::vec3 torque_{0.0f};
    bool registered_ = false;
};

struct RaycastHit {
    Collider* collider = nullptr;
    float distance = 0.0f;
    glm::vec3 point{0.0f};
    GameObject& gameObject() const { return collider->gameObject(); }
    Transform& transform() const { return collider->transform(); }
    const std::string& tag() const { return collider->gameObject().tag(); }
};

class PhysicsWorld {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    glm::vec3 gravity{0.0f, -9.81f, 0.0f};

    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                 float maxDistance = kInfinity);
    // Whether the ray meets this one box within its reach, whatever lies before it: false means a
    // Raycast can never answer with it, so a caller that only cares about that box may skip the cast.
    bool RayMeets(Collider& c, const glm::vec3& origin, const glm::vec3& direction,
                  float maxDistance = kInfinity);
    // One fixed step: rigid bodies move, then trigger contacts are reported.
    void Step(float dt);

    void Register(Collider& c);
    void Unregister(Collider& c);
    // `level`: it only went up or down (its cells stay the same).
    void MarkDirty(Collider& c, bool level = false);
    void RegisterBody(Rigidbody& b);
    void UnregisterBody(Rigidbody& b);
    // A body came to this object: the boxes on it and below now belong to a body.
    void BodyArrived(GameObject& obj);

    // Brings moved colliders' boxes and grid cells up to date (queries do this themselves).
    void RefreshDirty();
    // The world is going: colliders and bodies leaving now need not be taken off any list.
    void Close() { closing_ = true; }

    size_t colliderCount() const { return colliders_.size(); }
    size_t triggerCount() const { return triggers_.size(); }
    size_t lastRayCandidates() const { return lastCandidates_; }

private:
    using CellKey = uint64_t;
    static CellKey Key(int cx, int cz) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cz);
    }
    void Refresh(Collider& c);
    void Remeasure(Collider& c);  // box, cells and lists of one moved collider
    void RefreshForContacts();    // the moved triggers and boxes with a body; plain ones wait
    void RefreshForRay();         // and the plain ones not known to be in their cells
    void MeasureOnVisit(Collider& c);
    bool MeasureWaitingIn(const std::vector<Collider*>& cell, bool triggersOnly);
    void Unbin(Collider& c);
    void Bin(Collider& c);
    bool TestRay(Collider& c, const glm::vec3& o, const glm::vec3& d, float best, float& t) const;
    void FindTriggerPairs();
    void SearchFromTrigger(Collider& t, Rigidbody* rbT);
    void Touch(Collider& a, Collider& b);

    void Classify(Collider& c);
    void DropTrigger(Collider& c);
    void DropBodied(Collider& c);
    static bool IsSearchTrigger(const Collider& c) { return c.inTriggers_ && c.isTrigger; }

    LiveList colliders_;
    std::vector<Collider*> triggers_;  // by id, the order contacts are searched in
    std::vector<Collider*> bodied_;    // boxes with a body on them or above: one side of every contact
    uint64_t bodiedAt_ = 0;            // the hierarchy version bodied_ was checked at
    std::vector<Collider*> dirty_;     // null where a collider left before its refresh
    std::vector<Collider*> pending_;   // plain boxes moved since the last ray; null where one left
    size_t pendingHoles_ = 0;
    std::vector<Collider*> refreshing_;
    std::vector<Collider*> visiting_;
    std::vector<Collider*> large_;
    std::vector<Rigidbody*> bodies_;
    std::vector<Rigidbody*> stepping_;
    // The boxes of each ground cell, with how many of them are triggers (a contact search skips cells
    // with none). An open-addressed table over a pool of cells: a cell that empties goes back to the
    // pool with its memory, so boxes moving from cell to cell allocate nothing.
    struct Cell {
        CellKey key = 0;
        std::vector<Collider*> items;
        uint32_t triggers = 0;
    };
    class CellTable {
    public:
        static constexpr int32_t kNone = -1;
        int32_t Find(CellKey key) const;  // the cell's index in cells(), or kNone
        int32_t Get(CellKey key);         // made when missing
        void Erase(int32_t cell);         // an emptied cell back to the pool
        Cell& operator[](int32_t cell) { return cells_[static_cast<size_t>(cell)]; }

    private:
        size_t Slot(CellKey key) const {
            return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
        }
        void Grow();
        std::vector<int32_t> slots_;  // kNone where free
        std::vector<Cell> cells_;
        std::vector<int32_t> free_;
        size_t used_ = 0;
        int shift_ = 64;
    };
    CellTable cells_;
    void CountTrigger(Collider& c,
                      int delta);  // its cells' trigger counts, when it joins or leaves the triggers
    int minCx_ = 0, minCz_ = 0, maxCx_ = -1, maxCz_ = -1;  // occupied extent, grown only
    bool closing_ = false;
    uint32_t nextId_ = 0;
    uint32_t stamp_ = 0;
    size_t lastCandidates_ = 0;

    // A touching pair: `a` hears of it first (the trigger, or the older trigger of two).
    struct Pair {
        uint64_t key = 0;  // older id << 32 | younger id
        Ref<Collider> a, b;
    };
    struct Found {
        uint64_t key;
        Collider *a, *b;
    };
    std::vector<Pair> contacts_;  // the last step's, by key
    std::vector<Found> found_;    // this step's, kept for its memory
    std::vector<Pair> now_;
    std::vector<Pair*> enters_, stays_, exits_;
};

class Physics {
public:
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                        float maxDistance = PhysicsWorld::kInfinity);
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction,
                        float maxDistance = PhysicsWorld::kInfinity);
    static bool RayMeets(Collider& c, const glm::vec3& origin, const glm::vec3& direction,
                         float maxDistance = PhysicsWorld::kInfinity);
};

}  // namespace engine
