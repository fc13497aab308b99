#pragma once
// The GPU side of resident geometry (GlRenderer's CreateResident / CreateAnchor): two long vertex
// and index buffers, one for shadow casters and one for the rest, each drawn whole in one call, and
// a float texture of anchors (four texels each: the rows of a 3 x 4 matrix and a tint) that the
// vertex shader reads. Private to the renderer.
//
// A released mesh's indices are zeroed (its triangles fold to nothing) and its room is reused by the
// next mesh that fits; full buffers double, copied on the GPU. Moved anchors go up at the next frame,
// neighbouring ones in one call.
#include <GLES3/gl3.h>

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

    ResidentId Create(ResidentLayer layer, const std::vector<ResidentVertex>& vertices,
                      const std::vector<uint32_t>& indices);
    void Destroy(ResidentId id);

    // Sends the anchors that moved since the last call.
    void UploadAnchors();
    GLuint anchorTexture() const { return anchorTexture_; }
    // Issues the layer's one draw call with whatever program is bound; the triangles it covers
    // (0: nothing there, no call made).
    int Draw(ResidentLayer layer);
    bool Draws(ResidentLayer layer) { return ArenaOf(layer).indices.end() > 0; }

    size_t count() const { return meshes_.size(); }
    size_t anchors() const { return anchorsLive_; }

    static constexpr int kAnchorsPerRow = 256;  // the texture is 4 x 256 texels wide
    static constexpr int kTexelsPerAnchor = 4;

private:
    struct Arena {
        GLuint vao = 0, vertexBuffer = 0, indexBuffer = 0;
        RangeAllocator vertices, indices;
    };
    struct Mesh {
        ResidentLayer layer;
        uint32_t firstVertex, vertexCount, firstIndex, indexCount;
    };

    Arena& ArenaOf(ResidentLayer layer) { return layer == ResidentLayer::Casters ? casters_ : receivers_; }
    void SetUpArena(Arena& a);
    void BindAttributes(Arena& a);
    // Makes room for at least this many more vertices and indices in the arena.
    bool Reserve(Arena& a, uint32_t vertices, uint32_t indices);
    void GrowAnchors(uint32_t slots);

    std::function<void(size_t)> sent_;
    Arena casters_, receivers_;
    std::unordered_map<ResidentId, Mesh> meshes_;
    ResidentId nextId_ = 1;
    std::vector<uint32_t> scratch_;

    GLuint anchorTexture_ = 0;
    uint32_t anchorCapacity_ = 0;
    void MarkDirty(AnchorId id);
    std::vector<glm::vec4> anchorRows_;  // four a slot: the rows of the 3 x 4 matrix, the tint
    std::vector<uint32_t> freeAnchors_;
    uint32_t nextAnchor_ = 1;  // slot 0 is the world
    size_t anchorsLive_ = 0;
    std::vector<uint8_t> anchorDirty_;
    std::vector<uint32_t> dirtyList_;
};

}  // namespace platform::gl
