#pragma once
// Helpers the clips share: the part of an object that may be moved for show, and small meshes.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>

#include "engine/game_object.h"
#include "engine/mesh.h"
#include "engine/world.h"

namespace hopper::motion {

// The name a look gets when a clip lifts it off its object.
inline constexpr const char* kLook = "Model";

// The child named `name` that carries what a clip may squash, bob or turn. When the object has no
// such child but draws its own model, that model moves onto a new child of that name (the object's
// renderer is switched off), so a clip never scales or turns the object's colliders, which the game's
// rays and triggers rely on. An empty name means the object itself. Null when there is nothing to move.
engine::Transform* FindOrLiftLook(engine::GameObject& obj, const std::string& name);

// Whether a clip's moves can be seen: not in a world that no one watches (headless, a check), where
// a clip keeps its clock and state but leaves its look where it is.
inline bool Shown(const engine::Component& c) {
    const engine::World* w = c.gameObject().world();
    return !w || w->seen();
}

// A mesh of one box of the given edge and colour, centred on the origin.
engine::MeshPtr PlainBox(float edge, const glm::vec4& color);

// Adds a mesh filter and renderer showing `mesh` (nothing is drawn for a null mesh).
void ShowMesh(engine::GameObject& obj, engine::MeshPtr mesh, bool castShadows = true);

}  // namespace hopper::motion
