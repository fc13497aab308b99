#include "hazards/enemy.h"

#include "engine/log.h"
#include "engine/world.h"

namespace hopper {

void Enemy::Awake() {
    // Clones copy the template's references, so look the parts up on this very object.
    if (auto* r = GetComponentInChildren<engine::MeshRenderer>(true))
        meshRenderer = r->ref<engine::MeshRenderer>();
    if (auto* a = GetComponent<engine::Animator>()) anim = a->ref<engine::Animator>();
}

void Enemy::Start() {
    if (pathWalk.empty()) {
        engine::Destroy(gameObject());
        return;
    }
    for (size_t i = 1; i < pathWalk.size(); ++i) {
        const glm::vec3& a = pathWalk[i - 1];
        const glm::vec3& b = pathWalk[i];
        if ((b.x + b.z) - (a.x + a.z) > 1.0f) engine::Debug::LogError("REMOVE");
    }
    indexForMove = static_cast<int>(pathWalk.size()) - 1;
    transform().SetPosition(pathWalk.back());
    // Walking the lane (and the horn, the hit and the hiding behind the character) come with the
    // enemy's own behaviour.
}

}  // namespace hopper
