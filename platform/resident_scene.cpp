#include "platform/resident_scene.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "engine/game_object.h"
#include "engine/world.h"

namespace platform {

namespace {

glm::mat4 Trs(const glm::vec3& p, const glm::quat& r, const glm::vec3& s) {
    // The transform's own formula, so a face placed here lands where the transform would put it.
    return glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
}

glm::mat4 BoxMatrix(const glm::vec3& centre, const glm::vec3& size) {
    return glm::scale(glm::translate(glm::mat4(1.0f), centre), size);
}

uint8_t Unorm8(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
int8_t Snorm8(float v) { return static_cast<int8_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 127.0f)); }

}  // namespace

ResidentScene::~ResidentScene() { Clear(); }

void ResidentScene::Clear() {
    for (auto& [serial, item] : items_) Drop(item);
    items_.clear();
    for (auto& [t, a] : anchors_) gl_.ReleaseAnchor(a->gpu);
    anchors_.clear();
    for (auto& a : departed_) gl_.ReleaseAnchor(a->gpu);
    departed_.clear();
    meshes_.clear();
    worldAnchor_ = Anchor{};
    world_ = nullptr;
}

std::shared_ptr<const BoxMesh> ResidentScene::MeshOf(const engine::MeshPtr& model) {
    auto it = meshes_.find(model.get());
    if (it != meshes_.end() && it->second.first.lock() == model) return it->second.second;
    auto mesh = std::make_shared<const BoxMesh>(BuildBoxMesh(model->boxes));
    meshes_[model.get()] = {model, mesh};
    return mesh;
}

ResidentScene::Anchor* ResidentScene::Acquire(engine::Transform* t, uint64_t renderer, const glm::vec3& tint,
                                              bool moving) {
    if (!t && renderer == 0) {
        ++worldAnchor_.users;
        return &worldAnchor_;
    }
    auto& slot = anchors_[AnchorKey{t, renderer}];
    if (slot && t && slot->owner.get() != &t->gameObject()) {
        departed_.push_back(std::move(slot));  // an older transform's, at the same address
    }
    if (!slot) {
        slot = std::make_unique<Anchor>();
        if (t) slot->owner = t->gameObject().ref();
        slot->transform = t;
        slot->renderer = renderer;
        slot->tint = tint;
        Place(*slot);
        // One made because its renderer began to move on its own is moving already.
        if (moving) slot->movedAt = frame_;
        slot->gpu = gl_.CreateAnchor(slot->matrix, glm::vec4(tint, 1.0f));
    }
    ++slot->users;
    return slot.get();
}

void ResidentScene::Let(Anchor* a) {
    if (!a || --a->users > 0 || a == &worldAnchor_) return;
    gl_.ReleaseAnchor(a->gpu);
    if (auto it = anchors_.find(AnchorKey{a->transform, a->renderer}); it != anchors_.end() && it->second.get() == a) {
        anchors_.erase(it);
        return;
    }
    departed_.erase(std::remove_if(departed_.begin(), departed_.end(), [a](const auto& d) { return d.get() == a; }),
                    departed_.end());
}

void ResidentScene::Place(Anchor& a) {
    if (!a.transform) return;  // the world's: never moves
    glm::mat4 m = a.transform->localToWorldMatrix();
    a.mirrored = glm::determinant(glm::mat3(m)) < 0.0f;
    if (a.mirrored) m[0] = -m[0];  // the faces carry the mirror instead
    a.matrix = m;
}

void ResidentScene::Drop(Item& item) {
    if (item.gpu) gl_.ReleaseResident(item.gpu);
    item.gpu = 0;
    Let(item.anchor);
    item.anchor = nullptr;
}

void ResidentScene::Build(Item& item, engine::MeshRenderer& r) {
    ++counts_.built;
    engine::Transform& t = r.transform();
    auto* filter = r.GetComponent<engine::MeshFilter>();
    item.model = filter->mesh;
    item.mesh = MeshOf(item.model);
    item.material = r.sharedMaterial.get();
    item.materialVersion = item.material ? item.material->version() : 0;
    item.tint = item.material ? glm::vec3(item.material->color()) : glm::vec3(1.0f);
    item.casts = r.castShadows;
    item.water = (r.renderFlags & engine::MeshRenderer::kWater) != 0;

    item.own = item.own || item.self || item.tint != glm::vec3(1.0f);
    Anchor* anchor = Acquire(item.self ? &t : t.parent(), item.own ? r.serial() : 0, item.tint, item.self);
    Let(item.anchor);
    item.anchor = anchor;
    if (anchor->renderer && anchor->tint != item.tint) {
        anchor->tint = item.tint;
        gl_.TintAnchor(anchor->gpu, glm::vec4(item.tint, 1.0f));
    }
    item.mirrored = anchor->mirrored;
    item.localPosition = t.localPosition();
    item.localRotation = t.localRotation();
    item.localScale = t.localScale();
    glm::mat4 place = item.self ? glm::mat4(1.0f) : Trs(item.localPosition, item.localRotation, item.localScale);
    if (anchor->mirrored) place = glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, 1)) * place;

    const BoxMesh& mesh = *item.mesh;
    item.bounds = place * BoxMatrix(0.5f * (mesh.boundsMin + mesh.boundsMax), mesh.boundsMax - mesh.boundsMin);
    item.solid = mesh.solidMax.x > mesh.solidMin.x && mesh.solidMax.y > mesh.solidMin.y && mesh.solidMax.z > mesh.solidMin.z;
    item.block = place * BoxMatrix(0.5f * (mesh.solidMin + mesh.solidMax), mesh.solidMax - mesh.solidMin);

    const glm::mat3 linear(place);
    // Normals through the cofactors, the right way out whatever the scale or mirror.
    const float det = glm::determinant(linear);
    const glm::mat3 normals = glm::transpose(glm::inverse(linear)) * (det < 0.0f ? -1.0f : 1.0f);
    vertices_.clear();
    vertices_.reserve(mesh.vertices.size());
    for (const BoxMeshVertex& v : mesh.vertices) {
        ResidentVertex out;
        out.position = glm::vec3(place * glm::vec4(v.position, 1.0f));
        glm::vec3 n = normals * v.normal;
        const float len = glm::length(n);
        n = len > 0.0f ? n / len : glm::vec3(0, 1, 0);
        for (int k = 0; k < 3; ++k) out.normal[k] = Snorm8(n[k]);
        out.bits = item.water && v.top ? kResidentLifted : 0;
        // The model's own colour, exact; the tint is the anchor's.
        for (int k = 0; k < 4; ++k) out.color[k] = Unorm8(v.color[k]);
        out.anchor = anchor->gpu;
        vertices_.push_back(out);
    }
    indices_.assign(mesh.indices.begin(), mesh.indices.end());
    if (det < 0.0f)  // a mirror turns the triangles: turn them back
        for (size_t i = 0; i + 2 < indices_.size(); i += 3) std::swap(indices_[i + 1], indices_[i + 2]);

    if (item.gpu) gl_.ReleaseResident(item.gpu);
    item.layer = item.water ? ResidentLayer::Water : item.casts ? ResidentLayer::Casters : ResidentLayer::Receivers;
    item.state = StateOf(item, viewProj_);
    item.gpu = gl_.CreateResident(item.layer, anchor->gpu, item.bounds, vertices_, indices_, item.state);
}

ResidentState ResidentScene::StateOf(const Item& item, const glm::mat4& viewProj) const {
    if (item.layer == ResidentLayer::Casters && item.anchor->movedAt && frame_ - item.anchor->movedAt < kRestFrames)
        return ResidentState::Moving;
    // Out of the view (with a margin for the waves): not drawn in the picture. A resting caster
    // still throws its shadow into view.
    const glm::mat4 m = viewProj * item.anchor->matrix * item.bounds;
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (int i = 0; i < 8; ++i) {
        const glm::vec4 c = m * glm::vec4((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f, 1.0f);
        const glm::vec2 ndc = glm::vec2(c) / std::max(c.w, 1e-6f);
        lo = glm::min(lo, ndc);
        hi = glm::max(hi, ndc);
    }
    constexpr float kReach = 1.05f;
    if (hi.x < -kReach || lo.x > kReach || hi.y < -kReach || lo.y > kReach) return ResidentState::Unseen;
    return ResidentState::Resting;
}

void ResidentScene::Sync(engine::World& world, FrameDesc& frame) {
    if (&world != world_) {
        Clear();
        world_ = &world;
    }
    ++frame_;
    counts_ = Counts{};

    // Anchors first: a row that sinks, the sea that glides, a coin that turns. A transform keeps its
    // matrix until it moves, so asking every anchor costs a compare for the still ones.
    for (auto& [key, a] : anchors_) {
        if (!a->owner) continue;  // gone: its renderers go with it
        const glm::mat4 was = a->matrix;
        Place(*a);
        if (a->matrix == was) continue;
        gl_.MoveAnchor(a->gpu, a->matrix);
        a->movedAt = frame_;
        ++counts_.anchorsMoved;
    }

    viewProj_ = frame.projection * frame.view;
    size_t seen = 0, seaTiles = 0;
    world.meshRenderers().ForEach<engine::MeshRenderer>([&](engine::MeshRenderer& r) {
        auto* filter = r.GetComponent<engine::MeshFilter>();
        if (!filter || !filter->mesh) return;
        ++seen;
        auto [at, fresh] = items_.try_emplace(r.serial());
        Item& item = at->second;
        item.seen = frame_;
        engine::Transform& t = r.transform();
        const bool water = (r.renderFlags & engine::MeshRenderer::kWater) != 0;
        bool build = fresh || filter->mesh != item.model || r.castShadows != item.casts || water != item.water ||
                     item.mirrored != item.anchor->mirrored;
        const engine::Material* material = r.sharedMaterial.get();
        if (!build && (material != item.material || (material && material->version() != item.materialVersion))) {
            const glm::vec3 tint = material ? glm::vec3(material->color()) : glm::vec3(1.0f);
            item.material = material;
            item.materialVersion = material ? material->version() : 0;
            if (tint != item.tint) {
                item.tint = tint;
                if (item.own) {
                    item.anchor->tint = tint;
                    gl_.TintAnchor(item.anchor->gpu, glm::vec4(tint, 1.0f));
                } else {
                    build = true;  // a tint of its own needs an anchor of its own
                }
            }
        }
        // Placed relative to its parent: another parent is another anchor, and a move of its own
        // makes it its own anchor from then on.
        if (!build && !item.self) {
            if (t.parent() != item.anchor->transform) {
                build = true;
            } else if (t.localPosition() != item.localPosition || t.localRotation() != item.localRotation ||
                       t.localScale() != item.localScale) {
                item.self = true;
                build = true;
            }
        }
        if (build) {
            Build(item, r);
        } else if (item.water) {
            // Seen or covered: settled below, once every block of the board is known.
        } else if (const ResidentState state = StateOf(item, viewProj_); state != item.state) {
            item.state = state;
            gl_.SetResidentState(item.gpu, state);
        }
        ++counts_.renderers;
        counts_.moving += item.state == ResidentState::Moving;
        if (!item.water) counts_.hidden += item.state == ResidentState::Hidden || item.state == ResidentState::Unseen;
        seaTiles += item.water;

        if (item.gpu) {
            const glm::mat4 bounds = item.anchor->matrix * item.bounds;
            frame.residentBounds.push_back(bounds);
        }
        if (!item.mesh->seeThrough.empty()) {
            const glm::mat4& world = t.localToWorldMatrix();
            uint32_t flags = item.casts ? 0u : kBoxNoShadowCast;
            if (item.water) flags |= kBoxWater;
            for (const engine::VoxelBox& b : item.mesh->seeThrough) {
                BoxInstance bi;
                bi.model = world * BoxMatrix(b.center, b.size);
                bi.color = glm::vec4(glm::vec3(b.color) * item.tint, b.color.a);
                bi.flags = flags;
                frame.boxes.push_back(bi);
            }
        }
    });

    if (seen != items_.size()) {
        for (auto it = items_.begin(); it != items_.end();) {
            if (it->second.seen == frame_) {
                ++it;
                continue;
            }
            Drop(it->second);
            it = items_.erase(it);
        }
    }
    if (seaTiles > 0) HideCoveredSea(frame.water.amplitude);
}

namespace {

// The world box a unit cube lands on, when it lands square (turned by quarter turns about y at
// most); false for a tilted or skewed one.
bool SquareBox(const glm::mat4& m, glm::vec3& lo, glm::vec3& hi) {
    const glm::vec3 centre(m[3]);
    const glm::vec3 half = 0.5f * (glm::abs(glm::vec3(m[0])) + glm::abs(glm::vec3(m[1])) + glm::abs(glm::vec3(m[2])));
    const glm::vec3 size = 2.0f * half;
    const float volume = std::abs(glm::determinant(glm::mat3(m)));
    if (!(volume > 0.0f) || size.x * size.y * size.z > volume * 1.001f) return false;
    lo = centre - half;
    hi = centre + half;
    return true;
}

uint64_t CellKey(int x, int z) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(z);
}

constexpr float kEdge = 1e-3f;  // closer than this to a cell's edge is on it
constexpr int kMostCells = 64;  // a block or tile wider than this many cells is left alone

// The whole cells (x0, z0, x1, z1) a box's footprint fills (`inside`), or touches at all.
bool CellsOf(const glm::vec3& lo, const glm::vec3& hi, bool inside, glm::ivec4& cells) {
    // Cell n spans n - 0.5 to n + 0.5.
    cells = inside ? glm::ivec4(std::ceil(lo.x + 0.5f - kEdge), std::ceil(lo.z + 0.5f - kEdge),
                                std::floor(hi.x - 0.5f + kEdge), std::floor(hi.z - 0.5f + kEdge))
                   : glm::ivec4(std::floor(lo.x - 0.5f + kEdge) + 1, std::floor(lo.z - 0.5f + kEdge) + 1,
                                std::ceil(hi.x + 0.5f - kEdge) - 1, std::ceil(hi.z + 0.5f - kEdge) - 1);
    return cells.x <= cells.z && cells.y <= cells.w && (cells.z - cells.x + 1) * (cells.w - cells.y + 1) <= kMostCells;
}

}  // namespace

void ResidentScene::HideCoveredSea(float waveHeight) {
    // What the board's blocks fill, cell by cell, this frame (rows sink, cells come and go).
    cover_.clear();
    for (const auto& [serial, item] : items_) {
        if (item.water || !item.solid || !item.gpu) continue;
        glm::vec3 lo, hi;
        glm::ivec4 c;
        if (!SquareBox(item.anchor->matrix * item.block, lo, hi) || !CellsOf(lo, hi, true, c)) continue;
        for (int x = c.x; x <= c.z; ++x)
            for (int z = c.y; z <= c.w; ++z) {
                auto [at, fresh] = cover_.try_emplace(CellKey(x, z), lo.y, hi.y);
                // Two blocks in one cell: their heights join when they touch; else the taller stays.
                glm::vec2& h = at->second;
                if (fresh) continue;
                if (lo.y <= h.y + kEdge && hi.y >= h.x - kEdge)
                    h = glm::vec2(std::min(h.x, lo.y), std::max(h.y, hi.y));
                else if (hi.y - lo.y > h.y - h.x)
                    h = glm::vec2(lo.y, hi.y);
            }
    }
    for (auto& [serial, item] : items_) {
        if (!item.water || !item.gpu) continue;
        ResidentState state = StateOf(item, viewProj_);
        if (state == ResidentState::Resting && Covered(item, waveHeight)) {
            state = ResidentState::Unseen;
            ++counts_.seaCovered;
        }
        counts_.hidden += state == ResidentState::Unseen || state == ResidentState::Hidden;
        if (state != item.state) {
            item.state = state;
            gl_.SetResidentState(item.gpu, state);
        }
    }
}

bool ResidentScene::Covered(const Item& tile, float waveHeight) const {
    // A tile is never seen when every cell under it is filled by a block from below its lowest
    // surface (its own block's top, the waves down) to above its highest (its bounds, the waves up):
    // what of it could show is inside the blocks, and its sides below them face only more sea.
    if (!tile.solid) return false;
    glm::vec3 lo, hi, top, unused;
    glm::ivec4 c;
    if (!SquareBox(tile.anchor->matrix * tile.block, lo, hi) || !SquareBox(tile.anchor->matrix * tile.bounds, unused, top))
        return false;
    if (!CellsOf(lo, hi, false, c)) return false;
    const float wave = std::abs(waveHeight) + kEdge;
    const glm::vec2 need(hi.y - wave, top.y + wave);
    for (int x = c.x; x <= c.z; ++x)
        for (int z = c.y; z <= c.w; ++z) {
            auto it = cover_.find(CellKey(x, z));
            if (it == cover_.end() || it->second.x > need.x || it->second.y < need.y) return false;
        }
    return true;
}

}  // namespace platform
