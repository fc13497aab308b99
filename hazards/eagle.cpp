#include "hazards/eagle.h"

#include "engine/world.h"
#include "player/player_controller.h"
#include "services/sound_manager.h"

namespace hopper {

void Eagle::Start() {
    if (engine::GameObject* who = engine::FindWithTag(tags::kPlayer)) {
        p = engine::Ref<engine::Transform>(&who->transform(), who->ref().token());
        const glm::vec3 at = who->transform().position();
        transform().SetPosition(glm::vec3(at.x + 10.0f, 3.0f, at.z));
    }
    if (auto* sm = SoundManager::Instance.get()) sm->PlaySound(sm->eagleComing, true, 0.5f);
    engine::Destroy(gameObject(), kLifetime);
}

void Eagle::Update() {
    transform().Translate(transform().forward() * speed * engine::Time::deltaTime());
}

}  // namespace hopper
