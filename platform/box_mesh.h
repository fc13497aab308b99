#pragma once
// A voxel model as the GPU keeps it: one triangle mesh of the faces a viewer can ever see. A face
// of a box that lies wholly against or inside the model's other opaque boxes (a head on a body, a
// plate on its tile, the crest sunk into a wave) is never drawn, so it is never stored. Built once
// per model; pure geometry, no GL.
//
// Faces are kept whole: one that is only partly covered stays (the depth test hides the covered
// part, as it did before), so the picture is unchanged and no face is split into more triangles.
// See-through boxes are no part of the mesh: they are drawn apart, sorted back to front.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/mesh.h"

namespace platform {

struct BoxMeshVertex {
    glm::vec3 position;  // model space
    glm::vec3 normal;    // the face's, unit
    glm::vec4 color;     // the box's, as authored
    bool top = false;    // on its box's top (y max) edge: the one the water lifts
};

struct BoxMesh {
    std::vector<BoxMeshVertex> vertices;  // four a face
    std::vector<uint32_t> indices;        // two triangles a face, counter-clockwise seen from outside
    std::vector<engine::VoxelBox> seeThrough;  // boxes with alpha < 1, in the model's order
    int facesHidden = 0;                  // of the opaque boxes' 6 each
    glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};  // of the opaque boxes; both 0 when there are none
    // The solid block at the model's foot: its widest opaque box and those of the same footprint
    // stacked on it without a gap (a tile's top over its earth). Whatever lies inside is never seen.
    // Empty (min == max) for a model with no opaque box.
    glm::vec3 solidMin{0.0f}, solidMax{0.0f};
};

// Alpha below this draws blended (the same test the renderer's box path makes).
inline constexpr float kOpaqueAlpha = 0.999f;

BoxMesh BuildBoxMesh(const std::vector<engine::VoxelBox>& boxes);

}  // namespace platform
