#pragma once
// Keeps the GPU's copy of a world's mesh renderers up to date, uploading only what changed: a
// renderer's faces go up once, placed relative to its parent (the parent is its anchor: a row of the
// board, the sea patch, a vehicle), and when only the parent moves only the parent's matrix goes up.
// A renderer that moves on its own (a spinning coin, a hopping animal, a rising spike) is re-placed
// once relative to itself and from then on costs its own matrix when it moves. A tinted renderer
// (a trap's flash, a particle's colour) gets an anchor of its own too, which carries the tint, so a
// flash costs one anchor a frame. New, changed (model, shadow flag, parent) and vanished renderers
// are added, rebuilt and dropped.
//
// What is noticed: an anchor's world matrix, a renderer's parent and local placement, the mesh
// filter's model, the material and its version, the cast-shadows and water flags, enabled renderers
// coming and going (the world's list). A parent that mirrors is folded into the faces.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/mesh.h"
#include "engine/ref.h"
#include "engine/render.h"
#include "platform/box_mesh.h"
#include "platform/gl_renderer.h"

namespace engine {
class World;
class GameObject;
class Transform;
}  // namespace engine

namespace platform {

class ResidentScene {
public:
    explicit ResidentScene(GlRenderer& gl) : gl_(gl) {}
    ~ResidentScene();  // gives back everything it put on the GPU
    ResidentScene(const ResidentScene&) = delete;
    ResidentScene& operator=(const ResidentScene&) = delete;

    // Brings the GPU up to date with the world's enabled renderers. Appends the see-through boxes to
    // frame.boxes (drawn sorted, each frame) and each renderer's bounds to frame.residentBounds. The
    // sea's tiles out of the frame's view are hidden (frame.view and projection must be set), and so
    // are those wholly inside the board's solid blocks (under its rows), which no view can see.
    void Sync(engine::World& world, FrameDesc& frame);
    // Drops everything (another world is shown).
    void Clear();

    struct Counts {
        int renderers = 0;  // drawn this frame
        int built = 0;      // faces placed and uploaded this frame
        int anchorsMoved = 0;
        int moving = 0;     // renderers that throw their shadow on the ground, each frame
        int hidden = 0;     // out of sight
        int seaCovered = 0; // sea tiles inside the board's blocks
    };
    const Counts& counts() const { return counts_; }

    // Frames an anchor must keep still before what hangs from it counts as resting again (its
    // shadow then joins the kept map, which is drawn again for it).
    static constexpr uint64_t kRestFrames = 120;

private:
    struct Anchor {
        engine::Ref<engine::GameObject> owner;
        const engine::Transform* transform = nullptr;  // null: the world
        uint64_t renderer = 0;  // the one renderer it serves, or 0: shared by the transform's children
        glm::vec3 tint{1.0f};
        AnchorId gpu = 0;
        glm::mat4 matrix{1.0f};  // as the GPU has it (a mirror taken out)
        uint64_t movedAt = 0;   // the frame it last moved in
        bool mirrored = false;  // its matrix turns space inside out: the faces carry the mirror
        int users = 0;
    };
    struct Item {
        uint64_t seen = 0;
        engine::MeshPtr model;
        std::shared_ptr<const BoxMesh> mesh;
        const engine::Material* material = nullptr;
        uint64_t materialVersion = 0;
        glm::vec3 tint{1.0f};
        bool casts = true, water = false;
        bool self = false;     // anchored to its own transform (it moves on its own)
        bool own = false;      // its anchor serves it alone (self, or tinted)
        glm::vec3 localPosition{0.0f}, localScale{1.0f};
        glm::quat localRotation{1, 0, 0, 0};
        Anchor* anchor = nullptr;
        bool mirrored = false;  // the anchor's mirror this was built with
        ResidentId gpu = 0;
        ResidentLayer layer = ResidentLayer::Casters;
        ResidentState state = ResidentState::Resting;
        glm::mat4 bounds{1.0f};  // the unit cube onto the opaque boxes' bounds, in the anchor's space
        bool solid = false;      // the model has a solid block at its foot
        glm::mat4 block{1.0f};   // the unit cube onto that block, in the anchor's space
    };

    std::shared_ptr<const BoxMesh> MeshOf(const engine::MeshPtr& model);
    struct AnchorKey {
        const engine::Transform* transform;
        uint64_t renderer;
        bool operator==(const AnchorKey& o) const { return transform == o.transform && renderer == o.renderer; }
    };
    struct AnchorKeyHash {
        size_t operator()(const AnchorKey& k) const {
            return std::hash<const void*>()(k.transform) ^ (std::hash<uint64_t>()(k.renderer) * 0x9e3779b97f4a7c15ull);
        }
    };

    Anchor* Acquire(engine::Transform* t, uint64_t renderer, const glm::vec3& tint, bool moving);
    void Let(Anchor* a);
    void Place(Anchor& a);
    void Build(Item& item, engine::MeshRenderer& r);
    void Drop(Item& item);
    ResidentState StateOf(const Item& item, const glm::mat4& viewProj) const;
    void HideCoveredSea(float waveHeight);
    bool Covered(const Item& tile, float waveHeight) const;

    GlRenderer& gl_;
    const engine::World* world_ = nullptr;
    uint64_t frame_ = 0;
    glm::mat4 viewProj_{1.0f};  // this frame's view
    std::unordered_map<uint64_t, Item> items_;                     // by renderer serial
    // By the anchor's transform. One whose object is gone waits among the departed until its last
    // user lets go (a new transform may take the old one's address meanwhile).
    std::unordered_map<AnchorKey, std::unique_ptr<Anchor>, AnchorKeyHash> anchors_;
    std::vector<std::unique_ptr<Anchor>> departed_;
    Anchor worldAnchor_;  // for renderers with no parent
    std::unordered_map<const engine::Mesh*, std::pair<std::weak_ptr<const engine::Mesh>, std::shared_ptr<const BoxMesh>>>
        meshes_;
    // Unit cells of the ground (by whole x and z) that a solid block fills, and the heights it fills.
    std::unordered_map<uint64_t, glm::vec2> cover_;
    std::vector<ResidentVertex> vertices_;
    std::vector<uint32_t> indices_;
    Counts counts_;
};

}  // namespace platform
