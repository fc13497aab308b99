#pragma once
// Voxel meshes: every model of the game is a handful of axis-aligned coloured boxes, authored in
// data (assets/data/models.json) and loaded once at start-up. The renderer draws the boxes as
// instances; nothing here knows about a graphics backend.
//
// The file format and the conventions the game relies on are described at the top of mesh.cpp.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct VoxelBox {
    glm::vec3 center;  // in the model's space, one cell = one unit
    glm::vec3 size;    // full extents, all > 0
    glm::vec4 color;   // RGBA 0..1 as authored; alpha < 1 only for see-through parts (the armor bubble)
};

struct Mesh {
    std::string name;
    std::vector<VoxelBox> boxes;
    glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};  // of all boxes
};
using MeshPtr = std::shared_ptr<const Mesh>;

class ModelLibrary {  // class-level, loaded once at start-up
public:
    // Reads and validates a whole models file. All-or-nothing: on any error nothing of the file is
    // kept, the library is as it was, and *error (if given) names the file, the model and the field.
    // On success its models are added; a model of the same name as one already loaded replaces it.
    static bool LoadFile(const std::string& path, std::string* error);
    // The same for text already in memory; `source` names it in error messages.
    static bool LoadText(const std::string& text, const std::string& source, std::string* error);

    static MeshPtr Get(const std::string& name);  // nullptr when unknown
    // Get for the game's own looks: a name the library lacks is remembered, so that start-up can
    // refuse a models file that lost a model instead of leaving the thing invisible.
    static MeshPtr Want(const std::string& name);
    static std::vector<std::string> Missing();  // sorted; emptied by Clear
    static std::vector<std::string> Names();    // sorted
    static void Clear();
};

}  // namespace engine
