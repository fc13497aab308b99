/*
 * Keeps a bird where it is until the player comes within a randomly drawn distance, then flies it
 * up and away until it is high enough to be destroyed. Start makes the random draws once; Update
 * does the rest and needs a live player, without which the bird stays as it is.
 */
#include "hazards/flying.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/random.h"
#include "engine/world.h"
#include "player/player_controller.h"
#include "services/sound_manager.h"

namespace hopper {

void Flying::Start() {
    const glm::vec3 at = transform().position();
    const float dx = engine::Random::Effects().Range(-20.0f, 20.0f);
    const float dz = engine::Random::Effects().Range(-20.0f, 20.0f);
    newPosition = glm::vec3(at.x + dx, 20.0f, at.z + dz);
    if (auto* p = PlayerController::Find()) player = p->ref<PlayerController>();
    if (auto* a = GetComponent<engine::Animation>()) anim = a->ref<engine::Animation>();
    rangeDistance = engine::Random::Effects().Range(0.5f, 2.5f);
    isTweet = engine::Random::Effects().value() <= tweetChance;
}

void Flying::Update() {
    PlayerController* p = player.get();
    if (!p) return;
    const glm::vec3 me = transform().position();
    const glm::vec3 them = p->transform().position();
    if (glm::distance(me, them) < rangeDistance) {
        isFlying_ = true;
        if (auto* a = anim.get()) {
            (*a)[names::kFlyClip].speed = 5.0f;
            a->Play(names::kFlyClip);
        }
    }
    if (!isFlying_) return;
    if (isTweet) {
        if (auto* sm = SoundManager::Instance.get()) sm->PlaySound(sm->birdTweet, true, 0.5f);
        isTweet = false;
    }
    const float dt = engine::Time::deltaTime();
    // Each frame covers dt * speed of the remaining distance, so the bird slows as it nears
    // newPosition. That point's height of 20 must stay above kGoneHeight: from height 0 at speed
    // 1.5 the bird passes 10 after about half a second.
    transform().SetPosition(me + (newPosition - me) * std::clamp(dt * speed, 0.0f, 1.0f));
    const float angle = std::atan2(them.x - me.x, them.z - me.z) * 180.0f / glm::pi<float>();
    transform().SetRotation(engine::rot::Slerp(transform().rotation(),
                                               engine::rot::AngleAxis(angle, glm::vec3(0.0f, 1.0f, 0.0f)),
                                               dt * rotateSpeed));
    if (transform().position().y >= kGoneHeight) engine::Destroy(gameObject());
}

}  // namespace hopper
