#pragma once
// The camera rig of a run: the glide along the strip, the shake, the backdrop and the sea.
#include <glm/vec3.hpp>

#include "engine/render.h"
#include "engine/world.h"

namespace hopper::content {

void AddCameraRig(engine::World& world, glm::vec3 spawn);
// The sky gradient behind a scene's camera.
void AddBackdrop(engine::Camera& camera, engine::World& world);

}  // namespace hopper::content
