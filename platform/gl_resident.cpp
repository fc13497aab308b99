#include "platform/gl_resident.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace platform::gl {

static_assert(sizeof(ResidentVertex) == 24, "ResidentVertex is read by the GPU as it is laid out");
static_assert(offsetof(ResidentVertex, normal) == 12 && offsetof(ResidentVertex, bits) == 15 &&
              offsetof(ResidentVertex, color) == 16 && offsetof(ResidentVertex, anchor) == 20);

namespace {
// Room for a board and its sea from the start (1.5 MB and 1 MB); doubled when full.
constexpr uint32_t kFirstVertices = 1u << 16;
constexpr uint32_t kFirstIndices = 1u << 18;
constexpr uint32_t kFirstAnchors = 4 * ResidentStore::kAnchorsPerRow;
// GL ES 3.0 guarantees 2048-texel textures: 2048 rows of 256 anchors, 1024 texels wide.
constexpr uint32_t kMostAnchors = 2048u * ResidentStore::kAnchorsPerRow;
}  // namespace

void ResidentStore::Init() {
    SetUpArena(casters_);
    SetUpArena(receivers_);
    glGenTextures(1, &anchorTexture_);
    GrowAnchors(kFirstAnchors);
    // Slot 0: the world, which never moves.
    anchorRows_[0] = {1, 0, 0, 0};
    anchorRows_[1] = {0, 1, 0, 0};
    anchorRows_[2] = {0, 0, 1, 0};
    anchorRows_[3] = {1, 1, 1, 1};
    anchorDirty_[0] = 1;
    dirtyList_.push_back(0);
    UploadAnchors();
}

void ResidentStore::Release() {
    for (Arena* a : {&casters_, &receivers_}) {
        GLuint buffers[] = {a->vertexBuffer, a->indexBuffer};
        glDeleteBuffers(2, buffers);
        glDeleteVertexArrays(1, &a->vao);
        *a = Arena{};
    }
    glDeleteTextures(1, &anchorTexture_);
    anchorTexture_ = 0;
    meshes_.clear();
}

void ResidentStore::SetUpArena(Arena& a) {
    glGenVertexArrays(1, &a.vao);
    glGenBuffers(1, &a.vertexBuffer);
    glGenBuffers(1, &a.indexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, a.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kFirstVertices * sizeof(ResidentVertex)), nullptr,
                 GL_DYNAMIC_DRAW);
    a.vertices.Grow(kFirstVertices);
    glBindVertexArray(a.vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, a.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kFirstIndices * sizeof(uint32_t)), nullptr,
                 GL_DYNAMIC_DRAW);
    a.indices.Grow(kFirstIndices);
    BindAttributes(a);
    glBindVertexArray(0);
}

void ResidentStore::BindAttributes(Arena& a) {
    glBindVertexArray(a.vao);
    glBindBuffer(GL_ARRAY_BUFFER, a.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, a.indexBuffer);
    const GLsizei stride = sizeof(ResidentVertex);
    auto at = [](size_t offset) { return reinterpret_cast<void*>(offset); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(ResidentVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_BYTE, GL_TRUE, stride, at(offsetof(ResidentVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribIPointer(2, 1, GL_UNSIGNED_BYTE, stride, at(offsetof(ResidentVertex, bits)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(ResidentVertex, color)));
    glEnableVertexAttribArray(4);
    glVertexAttribIPointer(4, 1, GL_UNSIGNED_INT, stride, at(offsetof(ResidentVertex, anchor)));
    glBindVertexArray(0);
}

bool ResidentStore::Reserve(Arena& a, uint32_t vertices, uint32_t indices) {
    // Copies the used part of a buffer into one twice as big (or big enough), on the GPU.
    auto grow = [](GLuint& buffer, GLenum target, uint32_t used, uint32_t capacity, uint32_t need, size_t unit) {
        uint32_t next = std::max<uint32_t>(capacity * 2, used + need);
        GLuint bigger = 0;
        glGenBuffers(1, &bigger);
        // Bound first where it will serve: WebGL 2 fixes a buffer's kind (indices or not) there.
        glBindVertexArray(0);
        glBindBuffer(target, bigger);
        glBufferData(target, static_cast<GLsizeiptr>(next * unit), nullptr, GL_DYNAMIC_DRAW);
        glBindBuffer(GL_COPY_WRITE_BUFFER, bigger);
        if (used > 0) {
            glBindBuffer(GL_COPY_READ_BUFFER, buffer);
            glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, static_cast<GLsizeiptr>(used * unit));
        }
        glDeleteBuffers(1, &buffer);
        buffer = bigger;
        return next;
    };
    bool grew = false;
    if (a.vertices.capacity() - a.vertices.end() < vertices) {
        a.vertices.Grow(grow(a.vertexBuffer, GL_ARRAY_BUFFER, a.vertices.end(), a.vertices.capacity(), vertices,
                             sizeof(ResidentVertex)));
        grew = true;
    }
    if (a.indices.capacity() - a.indices.end() < indices) {
        a.indices.Grow(grow(a.indexBuffer, GL_ELEMENT_ARRAY_BUFFER, a.indices.end(), a.indices.capacity(), indices,
                            sizeof(uint32_t)));
        grew = true;
    }
    if (grew) BindAttributes(a);
    return grew;
}

ResidentId ResidentStore::Create(ResidentLayer layer, const std::vector<ResidentVertex>& vertices,
                                 const std::vector<uint32_t>& indices) {
    const auto nv = static_cast<uint32_t>(vertices.size());
    const auto ni = static_cast<uint32_t>(indices.size() - indices.size() % 3);
    if (nv == 0 || ni == 0) return 0;
    Arena& a = ArenaOf(layer);
    auto v = a.vertices.Allocate(nv);
    if (!v) {
        Reserve(a, nv, 0);
        v = a.vertices.Allocate(nv);
    }
    auto i = a.indices.Allocate(ni);
    if (!i) {
        Reserve(a, 0, ni);
        i = a.indices.Allocate(ni);
    }
    if (!v || !i) {
        if (v) a.vertices.Free(*v, nv);
        if (i) a.indices.Free(*i, ni);
        return 0;
    }
    scratch_.resize(ni);
    for (uint32_t k = 0; k < ni; ++k) scratch_[k] = *v + std::min(indices[k], nv - 1);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, a.vertexBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(*v * sizeof(ResidentVertex)),
                    static_cast<GLsizeiptr>(nv * sizeof(ResidentVertex)), vertices.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, a.indexBuffer);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(*i * sizeof(uint32_t)),
                    static_cast<GLsizeiptr>(ni * sizeof(uint32_t)), scratch_.data());
    sent_(nv * sizeof(ResidentVertex) + ni * sizeof(uint32_t));
    const ResidentId id = nextId_++;
    meshes_.emplace(id, Mesh{layer, *v, nv, *i, ni});
    return id;
}

void ResidentStore::Destroy(ResidentId id) {
    auto it = meshes_.find(id);
    if (it == meshes_.end()) return;
    const Mesh m = it->second;
    meshes_.erase(it);
    Arena& a = ArenaOf(m.layer);
    a.vertices.Free(m.firstVertex, m.vertexCount);
    a.indices.Free(m.firstIndex, m.indexCount);
    // Below the end the range is still drawn: its triangles fold onto one vertex. A range at the
    // end is simply no longer drawn.
    if (m.firstIndex < a.indices.end()) {
        scratch_.assign(m.indexCount, 0u);
        glBindVertexArray(0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, a.indexBuffer);
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(m.firstIndex * sizeof(uint32_t)),
                        static_cast<GLsizeiptr>(m.indexCount * sizeof(uint32_t)), scratch_.data());
        sent_(m.indexCount * sizeof(uint32_t));
    }
}

void ResidentStore::GrowAnchors(uint32_t slots) {
    slots = std::min(kMostAnchors, (slots + kAnchorsPerRow - 1) / kAnchorsPerRow * kAnchorsPerRow);
    if (slots <= anchorCapacity_) return;
    anchorCapacity_ = slots;
    anchorRows_.resize(static_cast<size_t>(slots) * kTexelsPerAnchor, glm::vec4(0.0f));
    anchorDirty_.resize(slots, 0);
    glBindTexture(GL_TEXTURE_2D, anchorTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kTexelsPerAnchor * kAnchorsPerRow, static_cast<GLsizei>(slots / kAnchorsPerRow), 0,
                 GL_RGBA, GL_FLOAT, anchorRows_.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    sent_(anchorRows_.size() * sizeof(glm::vec4));
    // Everything is up now.
    for (uint32_t s : dirtyList_) anchorDirty_[s] = 0;
    dirtyList_.clear();
}

AnchorId ResidentStore::CreateAnchor(const glm::mat4& m, const glm::vec4& tint) {
    AnchorId id = 0;
    if (!freeAnchors_.empty()) {
        id = freeAnchors_.back();
        freeAnchors_.pop_back();
    } else {
        if (nextAnchor_ >= anchorCapacity_) GrowAnchors(anchorCapacity_ * 2);
        if (nextAnchor_ >= anchorCapacity_) return 0;  // every slot a texture can hold is taken
        id = nextAnchor_++;
    }
    ++anchorsLive_;
    glm::vec4* rows = &anchorRows_[static_cast<size_t>(id) * kTexelsPerAnchor];
    rows[0] = glm::vec4(m[0][0], m[1][0], m[2][0], m[3][0]);
    rows[1] = glm::vec4(m[0][1], m[1][1], m[2][1], m[3][1]);
    rows[2] = glm::vec4(m[0][2], m[1][2], m[2][2], m[3][2]);
    rows[3] = tint;
    MarkDirty(id);
    return id;
}

void ResidentStore::MoveAnchor(AnchorId id, const glm::mat4& m) {
    if (id == 0 || id >= nextAnchor_) return;
    glm::vec4* rows = &anchorRows_[static_cast<size_t>(id) * kTexelsPerAnchor];
    const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
    const glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
    const glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
    if (rows[0] == r0 && rows[1] == r1 && rows[2] == r2) return;
    rows[0] = r0;
    rows[1] = r1;
    rows[2] = r2;
    MarkDirty(id);
}

void ResidentStore::TintAnchor(AnchorId id, const glm::vec4& tint) {
    if (id == 0 || id >= nextAnchor_) return;
    glm::vec4& t = anchorRows_[static_cast<size_t>(id) * kTexelsPerAnchor + 3];
    if (t == tint) return;
    t = tint;
    MarkDirty(id);
}

void ResidentStore::MarkDirty(AnchorId id) {
    if (anchorDirty_[id]) return;
    anchorDirty_[id] = 1;
    dirtyList_.push_back(id);
}

void ResidentStore::ReleaseAnchor(AnchorId id) {
    if (id == 0 || id >= nextAnchor_) return;
    freeAnchors_.push_back(id);
    --anchorsLive_;
}

void ResidentStore::UploadAnchors() {
    if (dirtyList_.empty()) return;
    std::sort(dirtyList_.begin(), dirtyList_.end());
    glBindTexture(GL_TEXTURE_2D, anchorTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    size_t k = 0;
    while (k < dirtyList_.size()) {
        // A run of neighbouring slots on one texture row goes up in one call.
        const uint32_t first = dirtyList_[k];
        size_t end = k + 1;
        while (end < dirtyList_.size() && dirtyList_[end] == dirtyList_[end - 1] + 1 &&
               dirtyList_[end] / kAnchorsPerRow == first / kAnchorsPerRow)
            ++end;
        const auto run = static_cast<uint32_t>(end - k);
        glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(kTexelsPerAnchor * (first % kAnchorsPerRow)),
                        static_cast<GLint>(first / kAnchorsPerRow), static_cast<GLsizei>(kTexelsPerAnchor * run), 1,
                        GL_RGBA, GL_FLOAT, &anchorRows_[static_cast<size_t>(first) * kTexelsPerAnchor]);
        sent_(run * kTexelsPerAnchor * sizeof(glm::vec4));
        for (size_t j = k; j < end; ++j) anchorDirty_[dirtyList_[j]] = 0;
        k = end;
    }
    dirtyList_.clear();
}

int ResidentStore::Draw(ResidentLayer layer) {
    Arena& a = ArenaOf(layer);
    const uint32_t n = a.indices.end();
    if (n == 0) return 0;
    glBindVertexArray(a.vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n), GL_UNSIGNED_INT, nullptr);
    return static_cast<int>(n / 3);
}

}  // namespace platform::gl
