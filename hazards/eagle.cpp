/*
 * Starts the eagle 10 units along +x from the player, then moves two things each frame: the object
 * flies straight along its forward direction while its child "Model" follows a path of its own.
 * Start keeps the player's position in prey_, and Swoop works only from that snapshot and age_, so
 * later steps of the player do not bend the dive.
 */
#include "hazards/eagle.h"

#include <algorithm>

#include "engine/world.h"
#include "player/player_controller.h"
#include "services/sound_manager.h"

namespace hopper {

void Eagle::Start() {
    if (engine::GameObject* who = engine::FindWithTag(tags::kPlayer)) {
        p = engine::Ref<engine::Transform>(&who->transform(), who->ref().token());
        const glm::vec3 at = who->transform().position();
        transform().SetPosition(glm::vec3(at.x + 10.0f, 3.0f, at.z));
        prey_ = at;
        hasPrey_ = true;
    }
    if (auto* sm = SoundManager::Instance.get()) sm->PlaySound(sm->eagleComing, true, 0.5f);
    engine::Destroy(gameObject(), kLifetime);
}

void Eagle::Update() {
    transform().Translate(transform().forward() * speed * engine::Time::deltaTime());
    age_ += engine::Time::deltaTime();
    Swoop();
}

void Eagle::Swoop() {
    engine::Transform* model = transform().Find("Model");
    if (!model || !hasPrey_) return;
    // In from above and behind, talons on the character at the moment it is taken (0.2 s), then
    // up and away over the board with it.
    constexpr float kGrab = 0.2f;
    const glm::vec3 from = prey_ + glm::vec3(4.0f, 3.4f, 0.0f);
    const glm::vec3 grab = prey_ + glm::vec3(0.0f, 1.55f, 0.0f);
    const glm::vec3 away = grab + glm::vec3(-3.5f, 5.0f, -1.0f);
    glm::vec3 at;
    if (age_ < kGrab) {
        const float k = age_ / kGrab;
        // Squaring k makes the dive speed up: at age 0.1, k is 0.5 and a quarter of the way is
        // covered.
        at = from + (grab - from) * (k * k);
    } else {
        const float k = std::min(1.0f, (age_ - kGrab) / (kLifetime - kGrab));
        at = grab + (away - grab) * (k * k);
    }
    model->SetPosition(at);
}

}  // namespace hopper
