#include "platform/box_mesh.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/vec2.hpp>

namespace platform {

namespace {

// Authored sizes are decimals (0.105, -0.0675) that floats round: closer than this is touching.
constexpr float kTouch = 1e-4f;

struct Rect {
    float u0, v0, u1, v1;
    bool empty() const { return u1 - u0 <= kTouch || v1 - v0 <= kTouch; }
};

// What is left of `r` once `cut` is taken away: up to four rectangles.
void Subtract(const Rect& r, const Rect& cut, std::vector<Rect>& out) {
    const Rect c{std::max(r.u0, cut.u0), std::max(r.v0, cut.v0), std::min(r.u1, cut.u1), std::min(r.v1, cut.v1)};
    if (c.empty()) {
        out.push_back(r);
        return;
    }
    const Rect parts[4] = {{r.u0, r.v0, c.u0, r.v1},
                           {c.u1, r.v0, r.u1, r.v1},
                           {c.u0, r.v0, c.u1, c.v0},
                           {c.u0, c.v1, c.u1, r.v1}};
    for (const Rect& p : parts)
        if (!p.empty()) out.push_back(p);
}

struct Box {
    glm::vec3 lo, hi;
};

// Whether the face of `boxes[self]` on `axis` (sign +1: its max side) lies wholly against or
// inside the other boxes: every point just outside it is inside one of them.
bool Hidden(const std::vector<Box>& boxes, size_t self, int axis, float sign) {
    const Box& b = boxes[self];
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const float plane = sign > 0 ? b.hi[axis] : b.lo[axis];
    std::vector<Rect> left{{b.lo[u], b.lo[v], b.hi[u], b.hi[v]}}, next;
    for (size_t i = 0; i < boxes.size() && !left.empty(); ++i) {
        if (i == self) continue;
        const Box& o = boxes[i];
        // The other box must reach past the plane on the face's outer side and start at it or before.
        const bool beyond = sign > 0 ? (o.lo[axis] <= plane + kTouch && o.hi[axis] > plane + kTouch)
                                     : (o.hi[axis] >= plane - kTouch && o.lo[axis] < plane - kTouch);
        if (!beyond) continue;
        const Rect cut{o.lo[u] - kTouch, o.lo[v] - kTouch, o.hi[u] + kTouch, o.hi[v] + kTouch};
        next.clear();
        for (const Rect& r : left) Subtract(r, cut, next);
        left.swap(next);
    }
    return left.empty();
}

}  // namespace

BoxMesh BuildBoxMesh(const std::vector<engine::VoxelBox>& source) {
    BoxMesh mesh;
    std::vector<Box> solid;
    std::vector<const engine::VoxelBox*> opaque;
    for (const engine::VoxelBox& b : source) {
        if (b.color.a < kOpaqueAlpha) {
            mesh.seeThrough.push_back(b);
            continue;
        }
        opaque.push_back(&b);
        solid.push_back({b.center - 0.5f * b.size, b.center + 0.5f * b.size});
    }
    for (size_t i = 0; i < opaque.size(); ++i) {
        const engine::VoxelBox& b = *opaque[i];
        if (i == 0) {
            mesh.boundsMin = solid[i].lo;
            mesh.boundsMax = solid[i].hi;
        } else {
            mesh.boundsMin = glm::min(mesh.boundsMin, solid[i].lo);
            mesh.boundsMax = glm::max(mesh.boundsMax, solid[i].hi);
        }
        for (int axis = 0; axis < 3; ++axis) {
            for (float sign : {-1.0f, 1.0f}) {
                if (Hidden(solid, i, axis, sign)) {
                    ++mesh.facesHidden;
                    continue;
                }
                glm::vec3 n(0.0f), u(0.0f), v(0.0f);
                n[axis] = sign;
                // u x v = n keeps every face counter-clockwise seen from outside (the unit cube's
                // own layout, so a face here is the very face the box path draws).
                u[(axis + (sign > 0 ? 1 : 2)) % 3] = 1.0f;
                v[(axis + (sign > 0 ? 2 : 1)) % 3] = 1.0f;
                const auto base = static_cast<uint32_t>(mesh.vertices.size());
                for (glm::vec2 c : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
                    const glm::vec3 unit = 0.5f * (n + c.x * u + c.y * v);
                    mesh.vertices.push_back({b.center + unit * b.size, n, b.color, unit.y > 0.0f});
                }
                for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) mesh.indices.push_back(base + k);
            }
        }
    }
    mesh.solidMin = mesh.solidMax = glm::vec3(0.0f);
    const auto widest = std::max_element(solid.begin(), solid.end(), [](const Box& a, const Box& b) {
        return (a.hi.x - a.lo.x) * (a.hi.z - a.lo.z) < (b.hi.x - b.lo.x) * (b.hi.z - b.lo.z);
    });
    if (widest != solid.end()) {
        Box block = *widest;
        auto sameFootprint = [&](const Box& o) {
            return std::abs(o.lo.x - block.lo.x) <= kTouch && std::abs(o.hi.x - block.hi.x) <= kTouch &&
                   std::abs(o.lo.z - block.lo.z) <= kTouch && std::abs(o.hi.z - block.hi.z) <= kTouch;
        };
        // Grow up and down through boxes that touch or overlap it, until none adds anything.
        for (bool grew = true; grew;) {
            grew = false;
            for (const Box& o : solid) {
                if (!sameFootprint(o) || o.lo.y > block.hi.y + kTouch || o.hi.y < block.lo.y - kTouch) continue;
                if (o.lo.y < block.lo.y || o.hi.y > block.hi.y) {
                    block.lo.y = std::min(block.lo.y, o.lo.y);
                    block.hi.y = std::max(block.hi.y, o.hi.y);
                    grew = true;
                }
            }
        }
        mesh.solidMin = block.lo;
        mesh.solidMax = block.hi;
    }
    return mesh;
}

}  // namespace platform
