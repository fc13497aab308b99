/*
 * Checks the mesh built from a model's voxel boxes. Opaque boxes become quads, minus the faces
 * hidden by their neighbours, while see-through boxes are handed back separately. The same build
 * also yields the overall bounds and the extent of the solid block at the model's foot. The tests
 * feed small hand-made box lists to the builder and compare counts, extents and directions.
 */
#include "platform/box_mesh.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

using platform::BoxMesh;
using platform::BuildBoxMesh;

namespace {

// The size is the full extent, not half: centre y 1 with height 2 spans 0 to 2. An alpha below 1
// makes the box see-through.
engine::VoxelBox Box(glm::vec3 centre, glm::vec3 size, float alpha = 1.0f) {
    return {centre, size, glm::vec4(0.5f, 0.6f, 0.7f, alpha)};
}

// A face is two triangles, hence six indices: a lone box has 36 and gives 6.
int Faces(const BoxMesh& m) { return static_cast<int>(m.indices.size() / 6); }

struct Case {
    const char* what;
    std::vector<engine::VoxelBox> boxes;
    int faces;  // drawn
};

// Which faces a model keeps: only those wholly against or inside its other opaque boxes go.
TEST(BoxMesh, KeepsTheFacesAViewerCanSee) {
    // Two touching boxes of equal footprint lose one face each, 12 - 2 = 10. The sunk crest spans
    // y -0.02 to 0.08 and the slab's top is at 0.05, so only the crest's bottom goes. In the last
    // case both boxes meet at y -0.12 (-0.0675 - 0.0525 and -0.31 + 0.19), which floats may miss
    // by a rounding error, yet a real gap of 0.01 must still keep both faces.
    const Case cases[] = {
        {"one box", {Box({0, 0, 0}, {1, 1, 1})}, 6},
        {"two stacked, same footprint: the faces between go",
         {Box({0, -0.25f, 0}, {1, 0.5f, 1}), Box({0, 0.25f, 0}, {1, 0.5f, 1})}, 10},
        {"a small box on a big one: the big top is only partly covered and stays",
         {Box({0, -0.5f, 0}, {1, 1, 1}), Box({0, 0.1f, 0}, {0.2f, 0.2f, 0.2f})}, 11},
        {"two halves together cover the big box's top",
         {Box({0, -0.5f, 0}, {1, 1, 1}), Box({-0.25f, 0.1f, 0}, {0.5f, 0.2f, 1}),
          Box({0.25f, 0.1f, 0}, {0.5f, 0.2f, 1})},
         // big: 5; halves: top, bottom gone, outer side, front, back, inner side gone = 4 each
         5 + 4 + 4},
        {"a crest sunk into a slab: its bottom is inside",
         {Box({0, 0, 0}, {1, 0.1f, 1}), Box({0.2f, 0.03f, 0}, {0.3f, 0.1f, 0.1f})}, 6 + 5},
        {"side by side, touching along x",
         {Box({0, 0, 0}, {1, 1, 1}), Box({1, 0, 0}, {1, 1, 1})}, 10},
        {"apart by a hair: both faces stay",
         {Box({0, 0, 0}, {1, 1, 1}), Box({1.01f, 0, 0}, {1, 1, 1})}, 12},
        {"a see-through box hides nothing and is no part of the mesh",
         {Box({0, -0.25f, 0}, {1, 0.5f, 1}), Box({0, 0.25f, 0}, {1, 0.5f, 1}, 0.4f)}, 6},
        {"authored decimals that floats round still touch",
         {Box({0, -0.0675f, 0}, {1, 0.105f, 1}), Box({0, -0.31f, 0}, {1, 0.38f, 1})}, 10},
    };
    for (const Case& c : cases) {
        BoxMesh m = BuildBoxMesh(c.boxes);
        EXPECT_EQ(Faces(m), c.faces) << c.what;
        // Four vertices per face: corners are not shared between faces, as each vertex carries its
        // face's normal.
        EXPECT_EQ(m.vertices.size(), m.indices.size() / 6 * 4) << c.what;
    }
}

// The solid block at a model's foot: its widest box and those of that footprint stacked on it.
TEST(BoxMesh, FindsTheSolidBlockAtTheFoot) {
    struct Block {
        const char* what;
        std::vector<engine::VoxelBox> boxes;
        glm::vec3 lo, hi;
    };
    // The tile's top spans y -0.1 to -0.015 and its earth -0.6 to -0.1, so they join into one
    // block; the narrow detail reaching y 0 does not raise it. The tree is listed before its
    // ground, so the list's order must not decide which box is the foot.
    const Block cases[] = {
        {"a tile: its top over its earth, authored decimals",
         {Box({0, -0.0575f, 0}, {1, 0.085f, 1}), Box({0, -0.35f, 0}, {1, 0.5f, 1}), Box({0, -0.025f, 0}, {0.44f, 0.05f, 0.08f})},
         {-0.5f, -0.6f, -0.5f}, {0.5f, -0.015f, 0.5f}},
        {"a tree on it is no part of the block",
         {Box({0, 0.5f, 0}, {0.6f, 1, 0.6f}), Box({0, -0.25f, 0}, {1, 0.5f, 1})}, {-0.5f, -0.5f, -0.5f}, {0.5f, 0, 0.5f}},
        {"a gap between two slabs: the lower stands alone",
         {Box({0, -0.25f, 0}, {2, 0.5f, 2}), Box({0, 0.6f, 0}, {2, 0.2f, 2})}, {-1, -0.5f, -1}, {1, 0, 1}},
        {"see-through boxes are no block", {Box({0, 0, 0}, {1, 1, 1}, 0.5f)}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Block& c : cases) {
        BoxMesh m = BuildBoxMesh(c.boxes);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(m.solidMin[k], c.lo[k], 1e-5f) << c.what;
            EXPECT_NEAR(m.solidMax[k], c.hi[k], 1e-5f) << c.what;
        }
    }
}

// The box lies away from the origin, so directions must be judged from its own centre.
TEST(BoxMesh, FacesTurnOutwardAndMarkTheTopEdge) {
    BoxMesh m = BuildBoxMesh({Box({0.5f, 1, -2}, {1, 2, 3})});
    ASSERT_EQ(Faces(m), 6);
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const auto& a = m.vertices[m.indices[i]];
        const auto& b = m.vertices[m.indices[i + 1]];
        const auto& c = m.vertices[m.indices[i + 2]];
        // The cross product of two edges points to the side from which the corners run
        // counter-clockwise, so it must agree with the stored normal.
        const glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
        EXPECT_GT(glm::dot(n, a.normal), 0.0f) << "counter-clockwise seen from outside";
        EXPECT_GT(glm::dot(a.position - glm::vec3(0.5f, 1, -2), a.normal), 0.0f) << "the normal points away";
    }
    // The corners lie at y 0 or 2, so 1.5 separates them. The mark goes by height, not by face:
    // side faces carry it on their upper corners too.
    for (const auto& v : m.vertices) EXPECT_EQ(v.top, v.position.y > 1.5f);
    EXPECT_EQ(m.boundsMin, glm::vec3(0, 0, -3.5f));
    EXPECT_EQ(m.boundsMax, glm::vec3(1, 2, -0.5f));
}

// The different alphas, 0.5 and 0.2, show that the order survives the opaque box between them.
TEST(BoxMesh, SeeThroughBoxesAreKeptApartInOrder) {
    BoxMesh m = BuildBoxMesh({Box({0, 0, 0}, {1, 1, 1}, 0.5f), Box({0, 2, 0}, {1, 1, 1}), Box({0, 4, 0}, {1, 1, 1}, 0.2f)});
    ASSERT_EQ(m.seeThrough.size(), 2u);
    EXPECT_FLOAT_EQ(m.seeThrough[0].color.a, 0.5f);
    EXPECT_FLOAT_EQ(m.seeThrough[1].color.a, 0.2f);
    EXPECT_EQ(Faces(m), 6);
    // With no opaque box there are no triangles, and the bounds shrink to a single point.
    BoxMesh none = BuildBoxMesh({Box({0, 0, 0}, {1, 1, 1}, 0.5f)});
    EXPECT_TRUE(none.indices.empty());
    EXPECT_EQ(none.boundsMin, none.boundsMax);
}

}  // namespace
