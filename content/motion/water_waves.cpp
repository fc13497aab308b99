#include "content/motion/water_waves.h"

#include <cmath>
#include <cstdlib>

#include "content/motion/look.h"
#include "engine/mesh.h"
#include "engine/render.h"
#include "engine/world.h"

namespace hopper {

void WaterWaves::Start() {
    tiles_ = 0;
    engine::World* world = gameObject().world();
    if (!world) return;
    glm::vec3 p = transform().position();
    transform().SetPosition(glm::vec3(std::round(p.x), tuning.height, std::round(p.z)));
    for (engine::Transform* ch : transform().children())
        if (ch->gameObject().name() == kWave) ++tiles_;
    if (tiles_ > 0) return;  // a copy of a live sea keeps its tiles
    engine::MeshPtr mesh = engine::ModelLibrary::Get(tuning.model);
    if (!mesh) return;
    // Rows run along x + z and the strip's width along x - z: keep the cells of that band.
    const int reach = tuning.rowsBehind + tuning.rowsAhead + 2 * tuning.acrossHalf;
    for (int x = -reach; x <= reach; ++x)
        for (int z = -reach; z <= reach; ++z) {
            int row = x + z, across = x - z;
            if (row < -tuning.rowsBehind || row > tuning.rowsAhead || std::abs(across) > tuning.acrossHalf)
                continue;
            engine::GameObject& tile = world->CreateGameObject(kWave, &transform());
            tile.transform().SetLocalPosition(glm::vec3(static_cast<float>(x), 0.0f, static_cast<float>(z)));
            tile.AddComponent<engine::MeshFilter>().mesh = mesh;
            auto& r = tile.AddComponent<engine::MeshRenderer>();
            r.castShadows = false;
            r.renderFlags |= engine::MeshRenderer::kWater;
            ++tiles_;
        }
    Update();
}

void WaterWaves::Update() {
    glm::vec3 c;
    if (!Centre(c)) return;
    // Whole cells only: the waves are painted by world position and must not slide along.
    glm::vec3 at(std::round(c.x), tuning.height, std::round(c.z));
    if (at != transform().position()) transform().SetPosition(at);
}

bool WaterWaves::Centre(glm::vec3& out) {
    // Looking for a camera scans the scene: while there is none, look again only now and then.
    if ((!camera_ || !camera_->isActiveAndEnabled()) && --cameraSearchIn_ <= 0) {
        engine::Camera* main = engine::Camera::main();
        camera_ = main ? main->ref<engine::Camera>() : engine::Ref<engine::Camera>();
        cameraSearchIn_ = 30;
    }
    if (engine::Camera* cam = camera_.get()) {
        glm::vec3 p = cam->transform().position(), f = cam->transform().forward();
        if (f.y < -1e-3f) {
            out = p + f * (-p.y / f.y);
            return true;
        }
    }
    engine::World* world = gameObject().world();
    if (engine::GameObject* player = world ? world->FindWithTag("Player") : nullptr) {
        out = player->transform().position();
        return true;
    }
    return false;
}

}  // namespace hopper
