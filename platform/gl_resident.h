#pragma once
// The GPU side of resident geometry (GlRenderer's CreateResident / CreateAnchor). Private to the
// renderer.
//
// Each layer keeps one long vertex buffer and, beside it, the true indices of every mesh (uploaded
// once, never drawn). What is drawn are lists of index ranges: a list is one index buffer drawn whole
// in one call. A mesh is in one list or in none (hidden); it changes list by a copy on the GPU (its
// true indices into the list, zeros over where it was: its triangles fold onto one vertex), so
// hiding, showing and moving a mesh between lists send nothing. Shadow casters have two lists, the
// resting and the moving, so the shadow of what rests is drawn once and kept.
//
// Anchors are four texels each of a float texture (the rows of a 3 x 4 matrix and a tint) that the
// vertex shader reads; moved ones go up at the next frame, neighbouring ones in one call.
#include <GLES3/gl3.h>

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "platform/gl_renderer.h"
#include "platform/range_allocator.h"

namespace platform::gl {

class ResidentStore {
public:
    // `sent` hears of every byte uploaded.
    explicit ResidentStore(std::function<void(size_t)> sent) : sent_(std::move(sent)) {}
    ResidentStore(const ResidentStore&) = delete;
    ResidentStore& operator=(const ResidentStore&) = delete;

    void Init();
    void Release();  // needs the context still current

    AnchorId CreateAnchor(const glm::mat4& m, const glm::vec4& tint);
    void MoveAnchor(AnchorId id, const glm::mat4& m);
    void TintAnchor(AnchorId id, const glm::vec4& tint);
    void ReleaseAnchor(AnchorId id);

    ResidentId Create(ResidentLayer layer, AnchorId anchor, const glm::mat4& bounds,
                      const std::vector<ResidentVertex>& vertices, const std::vector<uint32_t>& indices,
                      ResidentState state);
    void SetState(ResidentId id, ResidentState state);
    void Destroy(ResidentId id);

    // Sends the anchors that moved since the last call.
    void UploadAnchors();
    GLuint anchorTexture() const { return anchorTexture_; }
    // Issues one draw call for the layer's meshes in that state (Moving is only the casters'), with
    // whatever program is bound; the triangles it covers (0: nothing there, no call made).
    int Draw(ResidentLayer layer, ResidentState state);
    bool Draws(ResidentLayer layer, ResidentState state) const;
    // Where the resting casters' shadow may have changed since the last call (one came, went or
    // moved with its anchor): their bounds, in the world (unit cubes moved by these matrices), before
    // and after. False when nothing changed.
    bool TakeRestingChanges(std::vector<glm::mat4>& boxes);

    size_t count() const { return meshes_.size(); }
    size_t anchors() const { return anchorsLive_; }

    static constexpr int kAnchorsPerRow = 256;  // the texture is 4 x 256 texels wide
    static constexpr int kTexelsPerAnchor = 4;

private:
    struct List {
        GLuint vao = 0, indexBuffer = 0;
        RangeAllocator indices;
    };
    struct Arena {
        GLuint vertexBuffer = 0, sourceBuffer = 0;  // the vertices, the true indices
        RangeAllocator vertices, source;
        std::array<List, 3> lists;  // Resting, Moving, Unseen (the last two only for casters)
    };
    struct Mesh {
        ResidentLayer layer;
        AnchorId anchor;
        glm::mat4 bounds;  // in the anchor's space
        uint32_t firstVertex, vertexCount, firstSource, indexCount;
        int list = -1;  // -1: hidden
        uint32_t firstDrawn = 0;
    };

    Arena& ArenaOf(ResidentLayer layer) { return arenas_[static_cast<size_t>(layer)]; }
    const Arena& ArenaOf(ResidentLayer layer) const { return arenas_[static_cast<size_t>(layer)]; }
    static int ListOf(ResidentLayer layer, ResidentState state);
    void SetUpArena(Arena& a, size_t lists);
    void BindAttributes(Arena& a, List& l);
    // Makes room in a buffer (its contents copied on the GPU into one at least twice as big).
    static uint32_t Grow(GLuint& buffer, GLenum target, uint32_t used, uint32_t capacity, uint32_t need, size_t unit);
    bool EnsureZeros(uint32_t count);
    // Into a list (from none), out of its list. `shadowToo`: the kept shadow hears of it (not when a
    // resting caster only passes between the seen and the unseen).
    void Enter(ResidentId id, Mesh& m, int list, bool shadowToo = true);
    void Leave(ResidentId id, Mesh& m, bool shadowToo = true);
    static bool Resting(const Mesh& m);  // a caster whose shadow is kept
    void Touched(const Mesh& m);         // what the resting casters' shadow shows may have changed there
    glm::mat4 AnchorMatrix(AnchorId id) const;
    void GrowAnchors(uint32_t slots);
    void MarkDirty(AnchorId id);

    std::function<void(size_t)> sent_;
    std::array<Arena, 3> arenas_;
    std::unordered_map<ResidentId, Mesh> meshes_;
    ResidentId nextId_ = 1;
    std::vector<uint32_t> scratch_;
    GLuint zeroBuffer_ = 0;  // zeros, copied over a range a mesh leaves
    uint32_t zeroCount_ = 0;
    std::vector<glm::mat4> restingChanges_;
    bool restingChanged_ = false;
    std::unordered_map<AnchorId, std::vector<ResidentId>> restingOnAnchor_;  // resting casters hanging there

    GLuint anchorTexture_ = 0;
    uint32_t anchorCapacity_ = 0;
    std::vector<glm::vec4> anchorRows_;  // four a slot: the rows of the 3 x 4 matrix, the tint
    std::vector<uint32_t> freeAnchors_;
    uint32_t nextAnchor_ = 1;  // slot 0 is the world
    size_t anchorsLive_ = 0;
    std::vector<uint8_t> anchorDirty_;
    std::vector<uint32_t> dirtyList_;
};

}  // namespace platform::gl
