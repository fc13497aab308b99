/*
 * Drives a vehicle back and forth over a given list of cells and settles what happens when a
 * player meets it. The path must be filled in before Start, which parks the vehicle on the last
 * cell and launches Walk, the coroutine that moves it from then on. Update compares the rows of
 * player, vehicle and lane to hide, remove or honk, and OnTriggerEnter handles a collision. Walk
 * arms the horn through activateHorn and Update disarms it once it has sounded.
 */
#include "hazards/enemy.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/physics.h"
#include "engine/world.h"
#include "player/player_controller.h"
#include "services/sound_manager.h"

namespace hopper {

namespace {

constexpr float kTurnRate = 10000.0f;  // faces its next cell at once
constexpr float kHitEffectLife = 3.0f;

void Play(Sound SoundManager::*which, float maxVolumeScale) {
    if (auto* sm = SoundManager::Instance.get()) sm->PlaySound(sm->*which, true, maxVolumeScale);
}

// Rows run diagonally over the grid: cells (3, 0, 4) and (5, 0, 2) are both in row 7, and height
// plays no part.
float Row(const glm::vec3& p) {
    return p.x + p.z;
}

// Whether the ray meets a figure's box within its reach. When none does, the horn cannot sound and
// the cast (a walk through the cells ahead, measuring what moved there) is spared.
bool AFigureInReach(const glm::vec3& from, const glm::vec3& ahead, float reach) {
    for (engine::GameObject* o : engine::World::Current()->FindGameObjectsWithTag(tags::kPlayer))
        for (engine::Collider* c : o->colliders())
            if (engine::Physics::RayMeets(*c, from, ahead, reach)) return true;
    return false;
}

}  // namespace

void Enemy::Awake() {
    // Clones copy the template's references, so look the parts up on this very object.
    if (auto* p = PlayerController::Find()) player = p->ref<PlayerController>();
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
        if (Row(b) - Row(a) > 1.0f) engine::Debug::LogError("REMOVE");
    }
    indexForMove = static_cast<int>(pathWalk.size()) - 1;
    transform().SetPosition(pathWalk.back());
    // Walk turns round by stepping to index 1 or count - 2, which a single cell does not have, so
    // a lane of one cell leaves the vehicle parked.
    if (pathWalk.size() >= 2) StartCoroutine(Walk());
}

engine::Routine Enemy::Walk() {
    const int count = static_cast<int>(pathWalk.size());
    for (;;) {
        if (anim) anim->SetTrigger(names::kTrigger);
        const glm::vec3 target = pathWalk[static_cast<size_t>(indexForMove)];
        glm::vec3 dir = target - transform().position();
        dir.y = 0.0f;
        // The first target is the cell the vehicle already stands on, so the length is zero there
        // and normalizing it would give NaN.
        if (glm::length(dir) > 1e-6f) {
            const glm::quat look = engine::rot::LookRotation(glm::normalize(dir));
            transform().SetRotation(
                engine::rot::Slerp(transform().rotation(), look, engine::Time::deltaTime() * kTurnRate));
        }
        float t = 0.0f;
        while (t < timeToMove) {
            t += engine::Time::deltaTime();
            const glm::vec3 at = transform().position();
            // Each frame covers a share of what is left, not of the whole step. With timeToMove 1
            // and frames of 0.25 s the shares are 0.25, 0.5, 0.75 and 1, which brings the vehicle
            // 25%, 62.5%, about 91% and 100% of the way.
            transform().SetPosition(at + (target - at) * std::clamp(t / timeToMove, 0.0f, 1.0f));
            activateHorn = true;
            co_await engine::NextFrame();
        }
        // isReserve means the index is climbing. With three cells the targets run 2, 1, 0, 1, 2, 1
        // and so on.
        if (isReserve) {
            if (++indexForMove > count - 1) {
                isReserve = false;
                indexForMove = count - 2;
            }
        } else if (--indexForMove < 0) {
            isReserve = true;
            indexForMove = 1;
        }
    }
}

void Enemy::Update() {
    PlayerController* p = player.get();
    if (pathWalk.empty() || !p) return;
    const float playerRow = Row(p->transform().position());
    if (auto* r = meshRenderer.get()) {
        const bool visible = playerRow - Row(transform().position()) < kHideRows;
        if (r->enabled() != visible) r->SetEnabled(visible);
    }
    // Measured from the lane's last cell, not from the vehicle, so removal does not depend on
    // where along the lane it is driving.
    if (playerRow - Row(pathWalk.back()) >= kRemoveRows) {
        engine::Destroy(gameObject());
        return;
    }
    // The horn is only for a character standing on the road: no ray otherwise.
    if (!activateHorn || !p->isWalkOnRoad) return;
    const engine::Transform& model = meshRenderer ? meshRenderer->transform() : transform();
    const glm::vec3 at = model.position();
    const glm::vec3 from(at.x, kHornHeight, at.z), ahead = model.forward();
    if (!AFigureInReach(from, ahead, kHornLength)) return;
    engine::RaycastHit hit;
    if (engine::Physics::Raycast(from, ahead, hit, kHornLength) &&
        hit.gameObject().CompareTag(tags::kPlayer)) {
        Play(&SoundManager::hornCar, 0.35f);
        activateHorn = false;
    }
}

void Enemy::OnTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().CompareTag(tags::kPlayer)) return;
    auto* victim = other.gameObject().GetComponentInParent<PlayerController>();
    if (!victim) return;
    // Armor settles the meeting here, before the burst, the disabled collider and Die.
    if (victim->isInInvincibleMode) {
        Play(&SoundManager::trapSpike, 0.5f);
        engine::Destroy(gameObject());
        return;
    }
    if (hitEffect) {
        engine::GameObject& fx = engine::Instantiate(
            *hitEffect, transform().position() + glm::vec3(0.0f, 1.0f, 0.0f), glm::quat(1, 0, 0, 0));
        engine::Destroy(fx, kHitEffectLife);
    }
    Play(&SoundManager::hornCar, 0.35f);
    Play(&SoundManager::trapSpike, 0.35f);
    if (auto* a = victim->anim.get()) a->SetTrigger(names::kIsDie);
    other.SetEnabled(false);
    victim->Die(false, 0.0f, DeathCause::Enemy);
}

}  // namespace hopper
