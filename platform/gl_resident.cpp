/*
 * Keeps meshes and their transforms on the GPU between frames and draws each list of them with one
 * indexed call. Create places a mesh's vertices and indices in its layer's arena, and SetState and
 * Destroy move its index range in and out of lists through Enter and Leave. Anchor rows are edited
 * in a CPU array and noted in a dirty list, so UploadAnchors has to run before Draw for a move to
 * show. Changes to resting casters pile up as world boxes until TakeRestingChanges hands them
 * over. Init comes before all other calls and, like them, needs a current GL context.
 */
#include "platform/gl_resident.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace platform::gl {

static_assert(sizeof(ResidentVertex) == 24, "ResidentVertex is read by the GPU as it is laid out");
// BindAttributes takes its offsets from these fields: three floats fill bytes 0 to 11, the normal
// bytes 12 to 14, and bits the one byte left before the color.
static_assert(offsetof(ResidentVertex, normal) == 12 && offsetof(ResidentVertex, bits) == 15 &&
              offsetof(ResidentVertex, color) == 16 && offsetof(ResidentVertex, anchor) == 20);

namespace {
// A layer starts with room for 16k vertices and 64k indices (640 KB); doubled when full.
constexpr uint32_t kFirstVertices = 1u << 14;
constexpr uint32_t kFirstIndices = 1u << 16;
constexpr uint32_t kFirstAnchors = 4 * ResidentStore::kAnchorsPerRow;
// GL ES 3.0 guarantees 2048-texel textures: 2048 rows of 256 anchors, 1024 texels wide.
constexpr uint32_t kMostAnchors = 2048u * ResidentStore::kAnchorsPerRow;
}  // namespace

// The texture name has to exist before GrowAnchors, which binds it and gives it storage.
// GrowAnchors uploads zeros, so slot 0 is filled afterwards and sent by its own UploadAnchors.
void ResidentStore::Init() {
    for (size_t k = 0; k < arenas_.size(); ++k)
        SetUpArena(arenas_[k], static_cast<ResidentLayer>(k) == ResidentLayer::Casters ? 3 : 1);
    EnsureZeros(4096);
    glGenTextures(1, &anchorTexture_);
    GrowAnchors(kFirstAnchors);
    // Slot 0: the world, which never moves.
    anchorRows_[0] = {1, 0, 0, 0};
    anchorRows_[1] = {0, 1, 0, 0};
    anchorRows_[2] = {0, 0, 1, 0};
    anchorRows_[3] = {1, 1, 1, 1};
    MarkDirty(0);
    UploadAnchors();
}

// GL ignores the name 0 in its delete calls, so the lists a layer never set up need no test here.
void ResidentStore::Release() {
    for (Arena& a : arenas_) {
        GLuint buffers[] = {a.vertexBuffer, a.sourceBuffer};
        glDeleteBuffers(2, buffers);
        for (List& l : a.lists) {
            glDeleteBuffers(1, &l.indexBuffer);
            glDeleteVertexArrays(1, &l.vao);
        }
        a = Arena{};
    }
    glDeleteBuffers(1, &zeroBuffer_);
    zeroBuffer_ = 0;
    glDeleteTextures(1, &anchorTexture_);
    anchorTexture_ = 0;
    meshes_.clear();
}

// Maps a layer and state to an index in Arena::lists, or -1 for not drawn. Outside the casters,
// Resting and Moving share list 0 and Unseen counts as hidden; an unseen caster keeps a list of
// its own because its shadow is still kept.
int ResidentStore::ListOf(ResidentLayer layer, ResidentState state) {
    if (layer != ResidentLayer::Casters) return state == ResidentState::Hidden || state == ResidentState::Unseen ? -1 : 0;
    switch (state) {
        case ResidentState::Resting: return 0;
        case ResidentState::Moving: return 1;
        case ResidentState::Unseen: return 2;
        case ResidentState::Hidden: break;
    }
    return -1;
}

void ResidentStore::SetUpArena(Arena& a, size_t lists) {
    // The element array binding belongs to the bound vertex array, so none may be bound while
    // index buffers are made, or its index buffer would be replaced. BindAttributes ends with none
    // bound, which keeps this true for each pass of the loop below.
    glBindVertexArray(0);
    glGenBuffers(1, &a.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, a.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kFirstVertices * sizeof(ResidentVertex)), nullptr,
                 GL_DYNAMIC_DRAW);
    a.vertices.Grow(kFirstVertices);
    // Index buffers are bound first as indices: WebGL 2 fixes a buffer's kind at its first binding.
    glGenBuffers(1, &a.sourceBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, a.sourceBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kFirstIndices * sizeof(uint32_t)), nullptr,
                 GL_DYNAMIC_DRAW);
    a.source.Grow(kFirstIndices);
    for (size_t k = 0; k < lists; ++k) {
        List& l = a.lists[k];
        glGenVertexArrays(1, &l.vao);
        glGenBuffers(1, &l.indexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, l.indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kFirstIndices * sizeof(uint32_t)), nullptr,
                     GL_DYNAMIC_DRAW);
        l.indices.Grow(kFirstIndices);
        BindAttributes(a, l);
    }
}

// Records the vertex layout and both buffers in the list's vertex array. It has to run again
// whenever Grow replaces either buffer, since the vertex array would go on naming the old one.
void ResidentStore::BindAttributes(Arena& a, List& l) {
    glBindVertexArray(l.vao);
    // glVertexAttribPointer captures whatever is bound to GL_ARRAY_BUFFER at the time of the call,
    // so this bind has to precede the pointers.
    glBindBuffer(GL_ARRAY_BUFFER, a.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, l.indexBuffer);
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

// Replaces the buffer with a larger one and returns the new capacity, which the caller must pass
// on to its RangeAllocator. With capacity 16384, used 16000 and need 30000 it returns 46000, as
// doubling to 32768 would not do. Offsets stay the same, so ranges already handed out remain
// valid, but the buffer name changes and vertex arrays using it must be bound anew.
uint32_t ResidentStore::Grow(GLuint& buffer, GLenum target, uint32_t used, uint32_t capacity, uint32_t need,
                             size_t unit) {
    const uint32_t next = std::max<uint32_t>(capacity * 2, used + need);
    GLuint bigger = 0;
    glGenBuffers(1, &bigger);
    glBindVertexArray(0);
    glBindBuffer(target, bigger);
    glBufferData(target, static_cast<GLsizeiptr>(next * unit), nullptr, GL_DYNAMIC_DRAW);
    if (used > 0) {
        glBindBuffer(GL_COPY_READ_BUFFER, buffer);
        glBindBuffer(GL_COPY_WRITE_BUFFER, bigger);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, static_cast<GLsizeiptr>(used * unit));
    }
    glDeleteBuffers(1, &buffer);
    buffer = bigger;
    return next;
}

// Makes the zero buffer hold at least `count` indices, for Leave to copy from. It at least
// doubles: at 4096, a request for 5000 gives 8192. The old contents need no copying as they are
// all zeros. Overwrites scratch_.
bool ResidentStore::EnsureZeros(uint32_t count) {
    if (count <= zeroCount_) return true;
    const uint32_t n = std::max(count, 2 * zeroCount_);
    if (!zeroBuffer_) glGenBuffers(1, &zeroBuffer_);
    scratch_.assign(n, 0u);
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, zeroBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(uint32_t)), scratch_.data(), GL_STATIC_DRAW);
    sent_(n * sizeof(uint32_t));
    zeroCount_ = n;
    return true;
}

ResidentId ResidentStore::Create(ResidentLayer layer, AnchorId anchor, const glm::mat4& bounds,
                                 const std::vector<ResidentVertex>& vertices, const std::vector<uint32_t>& indices,
                                 ResidentState state) {
    const auto nv = static_cast<uint32_t>(vertices.size());
    // A trailing partial triangle is dropped (8 indices become 6). Lists are drawn whole, so a
    // range that is not a multiple of 3 would shift the corners of every triangle after it.
    const auto ni = static_cast<uint32_t>(indices.size() - indices.size() % 3);
    if (nv == 0 || ni == 0) return 0;
    Arena& a = ArenaOf(layer);
    auto v = a.vertices.Allocate(nv);
    if (!v) {
        a.vertices.Grow(Grow(a.vertexBuffer, GL_ARRAY_BUFFER, a.vertices.end(), a.vertices.capacity(), nv,
                             sizeof(ResidentVertex)));
        // The vertex buffer is shared by all the layer's lists, so each vertex array that exists
        // must be pointed at the new one. The source buffer below is in no vertex array and needs
        // no such step.
        for (List& l : a.lists)
            if (l.vao) BindAttributes(a, l);
        v = a.vertices.Allocate(nv);
    }
    auto i = a.source.Allocate(ni);
    if (!i) {
        a.source.Grow(Grow(a.sourceBuffer, GL_ELEMENT_ARRAY_BUFFER, a.source.end(), a.source.capacity(), ni,
                           sizeof(uint32_t)));
        i = a.source.Allocate(ni);
    }
    // Whichever allocation succeeded is given back, so a failed Create leaves no range taken.
    if (!v || !i) {
        if (v) a.vertices.Free(*v, nv);
        if (i) a.source.Free(*i, ni);
        return 0;
    }
    scratch_.resize(ni);
    // Indices are made absolute in the arena, because one draw call covers many meshes and has no
    // base vertex per mesh: index 2 of a mesh placed at vertex 100 is stored as 102. Clamping to
    // nv - 1 keeps a bad index within the mesh's own vertices.
    for (uint32_t k = 0; k < ni; ++k) scratch_[k] = *v + std::min(indices[k], nv - 1);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, a.vertexBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(*v * sizeof(ResidentVertex)),
                    static_cast<GLsizeiptr>(nv * sizeof(ResidentVertex)), vertices.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, a.sourceBuffer);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(*i * sizeof(uint32_t)),
                    static_cast<GLsizeiptr>(ni * sizeof(uint32_t)), scratch_.data());
    sent_(nv * sizeof(ResidentVertex) + ni * sizeof(uint32_t));
    // Ids start at 1, which leaves 0 to mean that nothing was created.
    const ResidentId id = nextId_++;
    Mesh& m = meshes_.emplace(id, Mesh{layer, anchor, bounds, *v, nv, *i, ni}).first->second;
    if (int list = ListOf(layer, state); list >= 0) Enter(id, m, list);
    return id;
}

glm::mat4 ResidentStore::AnchorMatrix(AnchorId id) const {
    const glm::vec4* r = &anchorRows_[static_cast<size_t>(id) * kTexelsPerAnchor];
    glm::mat4 m(1.0f);
    // The rows are stored for the shader while glm is indexed by column, so this transposes them
    // and restores the last row 0, 0, 0, 1.
    for (int c = 0; c < 4; ++c) m[c] = glm::vec4(r[0][c], r[1][c], r[2][c], c == 3 ? 1.0f : 0.0f);
    return m;
}

// Lists 0 and 2 are the resting and the unseen casters. The answer depends on m.list, so Enter
// asks after setting it and Leave before clearing it.
bool ResidentStore::Resting(const Mesh& m) { return m.layer == ResidentLayer::Casters && (m.list == 0 || m.list == 2); }

// Notes the mesh's box in the world as its anchor stands now. A move therefore needs one call
// before the anchor's rows change and one after.
void ResidentStore::Touched(const Mesh& m) {
    if (!Resting(m)) return;
    restingChanged_ = true;
    restingChanges_.push_back(AnchorMatrix(m.anchor) * m.bounds);
}

// Whatever `boxes` held is discarded; the swap lets its storage serve for the next changes.
bool ResidentStore::TakeRestingChanges(std::vector<glm::mat4>& boxes) {
    const bool changed = restingChanged_;
    boxes.swap(restingChanges_);
    restingChanges_.clear();
    restingChanged_ = false;
    return changed;
}

// The mesh must be in no list, since firstDrawn is overwritten and an earlier range could no
// longer be freed. If no room can be had even after growing, it stays hidden with list -1.
void ResidentStore::Enter(ResidentId id, Mesh& m, int list, bool shadowToo) {
    Arena& a = ArenaOf(m.layer);
    List& l = a.lists[static_cast<size_t>(list)];
    auto at = l.indices.Allocate(m.indexCount);
    if (!at) {
        l.indices.Grow(Grow(l.indexBuffer, GL_ELEMENT_ARRAY_BUFFER, l.indices.end(), l.indices.capacity(), m.indexCount,
                            sizeof(uint32_t)));
        BindAttributes(a, l);
        at = l.indices.Allocate(m.indexCount);
        if (!at) return;
    }
    glBindVertexArray(0);
    glBindBuffer(GL_COPY_READ_BUFFER, a.sourceBuffer);
    glBindBuffer(GL_COPY_WRITE_BUFFER, l.indexBuffer);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(m.firstSource * sizeof(uint32_t)),
                        static_cast<GLintptr>(*at * sizeof(uint32_t)), static_cast<GLsizeiptr>(m.indexCount * sizeof(uint32_t)));
    m.list = list;
    m.firstDrawn = *at;
    // With shadowToo false the mesh is already in restingOnAnchor_, because Leave was given the
    // same flag and did not remove it; adding it again would duplicate it.
    if (!shadowToo) return;
    Touched(m);
    if (Resting(m)) restingOnAnchor_[m.anchor].push_back(id);
}

void ResidentStore::Leave(ResidentId id, Mesh& m, bool shadowToo) {
    if (m.list < 0) return;
    // Has to come while m.list still names the old list, or Touched would not take the mesh for a
    // resting one.
    if (shadowToo) Touched(m);
    if (shadowToo && Resting(m))
        if (auto it = restingOnAnchor_.find(m.anchor); it != restingOnAnchor_.end()) {
            auto& ids = it->second;
            ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
            if (ids.empty()) restingOnAnchor_.erase(it);
        }
    Arena& a = ArenaOf(m.layer);
    List& l = a.lists[static_cast<size_t>(m.list)];
    // Freed before end() is read below, so that the test sees where the list ends without this
    // range.
    l.indices.Free(m.firstDrawn, m.indexCount);
    // Below the end the range is still drawn: its triangles fold onto one vertex. A range at the
    // end is simply no longer drawn.
    if (m.firstDrawn < l.indices.end() && EnsureZeros(m.indexCount)) {
        glBindVertexArray(0);
        glBindBuffer(GL_COPY_READ_BUFFER, zeroBuffer_);
        glBindBuffer(GL_COPY_WRITE_BUFFER, l.indexBuffer);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0,
                            static_cast<GLintptr>(m.firstDrawn * sizeof(uint32_t)),
                            static_cast<GLsizeiptr>(m.indexCount * sizeof(uint32_t)));
    }
    m.list = -1;
}

void ResidentStore::SetState(ResidentId id, ResidentState state) {
    auto it = meshes_.find(id);
    if (it == meshes_.end()) return;
    Mesh& m = it->second;
    const int list = ListOf(m.layer, state);
    if (list == m.list) return;
    // A copy with the new list lets Resting judge the target state. A caster going from list 0 to
    // 2 rests in both, so the kept shadow is left alone; going from 0 to 1 it is told.
    Mesh next = m;
    next.list = list;
    const bool shadowToo = !(Resting(m) && Resting(next));
    Leave(id, m, shadowToo);
    if (list >= 0) Enter(id, m, list, shadowToo);
}

void ResidentStore::Destroy(ResidentId id) {
    auto it = meshes_.find(id);
    if (it == meshes_.end()) return;
    Mesh& m = it->second;
    // Leaving comes first: once the vertices are freed another mesh may take them, and indices
    // still in a list would draw its vertices.
    Leave(id, m);
    Arena& a = ArenaOf(m.layer);
    a.vertices.Free(m.firstVertex, m.vertexCount);
    a.source.Free(m.firstSource, m.indexCount);
    meshes_.erase(it);
}

void ResidentStore::GrowAnchors(uint32_t slots) {
    // Rounds up to whole texture rows, so 1000 slots become 1024, and stops at the largest texture
    // height relied on. At that limit the capacity stays as it is, which CreateAnchor checks for.
    slots = std::min(kMostAnchors, (slots + kAnchorsPerRow - 1) / kAnchorsPerRow * kAnchorsPerRow);
    if (slots <= anchorCapacity_) return;
    anchorCapacity_ = slots;
    anchorRows_.resize(static_cast<size_t>(slots) * kTexelsPerAnchor, glm::vec4(0.0f));
    anchorDirty_.resize(slots, 0);
    glBindTexture(GL_TEXTURE_2D, anchorTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // New storage loses the old texels, so the whole CPU copy is sent again, changes still waiting
    // included.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kTexelsPerAnchor * kAnchorsPerRow, static_cast<GLsizei>(slots / kAnchorsPerRow), 0,
                 GL_RGBA, GL_FLOAT, anchorRows_.data());
    // 32-bit float textures cannot be filtered in plain GL ES 3.0, and the default minifying
    // filter expects mipmaps; with either the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    sent_(anchorRows_.size() * sizeof(glm::vec4));
    // Everything is up now.
    for (uint32_t s : dirtyList_) anchorDirty_[s] = 0;
    dirtyList_.clear();
}

// Reuses the slot released last before taking a new one. The result 0 is also the world's slot, so
// a mesh given it stands still in the world.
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
    // glm's m[column][row] is turned into rows, which puts the translation in the w of each: a
    // shift by (5, 0, 2) gives w values 5, 0 and 2.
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
    // An unchanged matrix ends here, sparing both the upload and a redraw of the kept shadow.
    if (rows[0] == r0 && rows[1] == r1 && rows[2] == r2) return;
    // Resting casters carried along: their shadow changes where they were and where they go.
    auto resting = restingOnAnchor_.find(id);
    auto touch = [&] {
        if (resting == restingOnAnchor_.end()) return;
        for (ResidentId r : resting->second)
            if (auto m = meshes_.find(r); m != meshes_.end()) Touched(m->second);
    };
    touch();
    rows[0] = r0;
    rows[1] = r1;
    rows[2] = r2;
    touch();
    MarkDirty(id);
}

// Only the fourth texel changes. Resting casters are not touched, as their boxes depend on the
// matrix alone.
void ResidentStore::TintAnchor(AnchorId id, const glm::vec4& tint) {
    if (id == 0 || id >= nextAnchor_) return;
    glm::vec4& t = anchorRows_[static_cast<size_t>(id) * kTexelsPerAnchor + 3];
    if (t == tint) return;
    t = tint;
    MarkDirty(id);
}

void ResidentStore::MarkDirty(AnchorId id) {
    // The flag keeps each slot in dirtyList_ at most once. UploadAnchors relies on that, as a
    // repeated slot would break a run of neighbours.
    if (anchorDirty_[id]) return;
    anchorDirty_[id] = 1;
    dirtyList_.push_back(id);
}

// The slot's matrix and tint stay in place until CreateAnchor hands it out again.
void ResidentStore::ReleaseAnchor(AnchorId id) {
    if (id == 0 || id >= nextAnchor_) return;
    freeAnchors_.push_back(id);
    --anchorsLive_;
}

void ResidentStore::UploadAnchors() {
    if (dirtyList_.empty()) return;
    // Sorting brings neighbours together. Dirty slots 255, 256, 257 and 300 go up in three calls:
    // 255 ends row 0, 256 and 257 start row 1, and 300 lies in row 1 at texel 4 * 44 = 176.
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

int ResidentStore::Draw(ResidentLayer layer, ResidentState state) {
    const int list = ListOf(layer, state);
    if (list < 0) return 0;
    List& l = ArenaOf(layer).lists[static_cast<size_t>(list)];
    // Everything up to the end is drawn, blanked ranges included, so the triangle count returned
    // covers the folded ones too.
    const uint32_t n = l.indices.end();
    if (n == 0 || !l.vao) return 0;
    // The vertex array stays bound on return, which is why code elsewhere in the class unbinds it
    // before touching an index buffer.
    glBindVertexArray(l.vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n), GL_UNSIGNED_INT, nullptr);
    return static_cast<int>(n / 3);
}

// Makes the same tests as Draw without any GL call, so it is true exactly when Draw would issue
// one.
bool ResidentStore::Draws(ResidentLayer layer, ResidentState state) const {
    const int list = ListOf(layer, state);
    if (list < 0) return false;
    const List& l = ArenaOf(layer).lists[static_cast<size_t>(list)];
    return l.vao && l.indices.end() > 0;
}

}  // namespace platform::gl
