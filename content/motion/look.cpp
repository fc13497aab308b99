/*
 * Picks the transform that a clip may animate for show, and builds and attaches small meshes. A
 * lifted look becomes a child carrying the object's own mesh and renderer settings, so the object
 * draws through it from then on.
 */
#include "content/motion/look.h"

#include <memory>

#include "engine/render.h"
#include "engine/world.h"

namespace hopper::motion {

engine::Transform* FindOrLiftLook(engine::GameObject& obj, const std::string& name) {
    if (name.empty()) return &obj.transform();
    if (engine::Transform* child = obj.transform().Find(name)) return child;
    auto* filter = obj.GetComponent<engine::MeshFilter>();
    auto* renderer = obj.GetComponent<engine::MeshRenderer>();
    engine::World* world = obj.world();
    // Checked before anything is created, so a null result leaves the object as it was.
    if (!filter || !filter->mesh || !renderer || !world) return nullptr;

    engine::GameObject& look = world->CreateGameObject(name, &obj.transform());
    look.AddComponent<engine::MeshFilter>().mesh = filter->mesh;
    auto& r = look.AddComponent<engine::MeshRenderer>();
    r.sharedMaterial = renderer->sharedMaterial;
    r.castShadows = renderer->castShadows;
    r.renderFlags = renderer->renderFlags;
    // Copied before the original is switched off below; reversed, the look would start hidden.
    r.SetEnabled(renderer->enabled());
    renderer->SetEnabled(false);
    return &look.transform();
}

engine::MeshPtr PlainBox(float edge, const glm::vec4& color) {
    auto m = std::make_shared<engine::Mesh>();
    m->name = "plain box";
    m->boxes.push_back({glm::vec3(0.0f), glm::vec3(edge), color});
    // For an edge of 0.08 the bounds run from -0.04 to 0.04.
    m->boundsMin = glm::vec3(-0.5f * edge);
    m->boundsMax = glm::vec3(0.5f * edge);
    return m;
}

void ShowMesh(engine::GameObject& obj, engine::MeshPtr mesh, bool castShadows) {
    obj.AddComponent<engine::MeshFilter>().mesh = std::move(mesh);
    obj.AddComponent<engine::MeshRenderer>().castShadows = castShadows;
}

}  // namespace hopper::motion
