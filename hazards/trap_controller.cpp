/*
 * Runs the board's traps: spikes that rise and fall, mud that sinks, TNT that blasts its
 * neighbours, lava and the inverse trap. From Start, a spike trap loops in MoveThorn whether or
 * not anyone is near. OnTriggerTrap, called with a player, either acts at once or starts a
 * coroutine that waits first. The two paths meet in spikeHeldUp_, which a catch sets and MoveThorn
 * obeys. Coroutines hold Refs and test them again after a wait, because the objects can be gone by
 * then.
 */
#include "hazards/trap_controller.h"

#include <algorithm>
#include <cmath>

#include "camera/camera_shake.h"
#include "engine/event_log.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/world.h"
#include "player/player_controller.h"
#include "services/sound_manager.h"

namespace hopper {

namespace {

const glm::vec3 kUp(0.0f, 1.0f, 0.0f);
constexpr float kCatchRay = 1.0f;  // from the trap up through the feet of whoever stands on it
constexpr float kMudGrace = 0.5f;  // a player who hops off within this escapes
constexpr float kSpikeUpTime = 1.0f;
constexpr float kSpikeDownTime = 2.0f;
constexpr float kHitEffectLife = 3.0f;

void Play(Sound SoundManager::*which, float maxVolumeScale) {
    if (auto* sm = SoundManager::Instance.get()) sm->PlaySound(sm->*which, true, maxVolumeScale);
}

void DefaultShake(float duration, float amount) {
    CameraShake::Shake(duration, amount);
}

// The player a catch ray rising from `from` meets, if any.
PlayerController* PlayerAbove(const glm::vec3& from) {
    // Only the one hit the cast reports is examined, so anything else found in place of the figure
    // means nobody is caught. The collider may sit on a child of the player, hence the search
    // through the parents.
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(from, kUp, hit, kCatchRay)) return nullptr;
    if (!hit.gameObject().CompareTag(tags::kPlayer)) return nullptr;
    return hit.gameObject().GetComponentInParent<PlayerController>();
}

}  // namespace

// One hook shared by all traps; when it is null, TNTExplode skips the shake.
void (*TrapController::shakeCamera)(float, float) = &DefaultShake;

const char* TrapTypeName(TrapType t) {
    switch (t) {
        case TrapType::TRAP_SPIKE:
            return "spike";
        case TrapType::TRAP_MUD:
            return "mud";
        case TrapType::TRAP_TNT:
            return "tnt";
        case TrapType::TRAP_LAVA:
            return "lava";
        case TrapType::TRAP_INVERSE:
            return "inverse";
        case TrapType::TRAP_NONE:
            break;
    }
    return "none";
}

bool KillsAtOnce(TrapType t) {
    return t == TrapType::TRAP_SPIKE || t == TrapType::TRAP_TNT || t == TrapType::TRAP_LAVA;
}

void TrapController::Awake() {
    // A clone carries the template's reference: point at our own moving part.
    if (engine::Transform* s = transform().Find(kSpikeName)) spike = s->gameObject().ref();
}

void TrapController::Start() {
    StartCoroutine(SpikeRandomStart());
}

engine::Routine TrapController::SpikeRandomStart() {
    // Traps of every type draw this delay, and StartActivity then sorts out the spikes. Skipping
    // the draw for other types would shift the numbers that later draws receive.
    co_await WaitToRise(engine::Random::Range(0.0f, 1.0f));
    StartActivity();
}

// Notes the rise time for spikeRiseIn and hands back the wait, which the caller must co_await. A
// wait of 2 s begun at time 10 sets spikeRiseAt_ to 12, so spikeRiseIn asked at 11.5 answers 0.5.
engine::WaitForSeconds TrapController::WaitToRise(float seconds) {
    spikeWaiting_ = true;
    spikeRiseAt_ = engine::Time::time() + seconds;
    return engine::WaitForSeconds(seconds);
}

float TrapController::spikeRiseIn() const {
    // Other trap types also set spikeWaiting_ during the start delay, so the type has to be tested
    // too; -1 means no rise is awaited.
    if (trapType != TrapType::TRAP_SPIKE || !spikeWaiting_) return -1.0f;
    return spikeRiseAt_ - engine::Time::time();
}

void TrapController::StartActivity() {
    if (trapType != TrapType::TRAP_SPIKE) return;
    // Drawn once per trap and used as a duration in seconds for both rise and fall. At 0.5 a full
    // cycle is about 0.5 rising, 1 held, 0.5 falling and 2 waiting, 4 s in all.
    spikeMovingSpeed = engine::Random::Range(minSpikeMovingTime, maxSpikeMovingTime);
    StartCoroutine(MoveThorn());
}

engine::Routine TrapController::MoveThorn() {
    if (!spike) co_return;
    spike->transform().SetLocalPosition(glm::vec3(0.0f));
    for (;;) {
        if (!spike) co_return;
        spikeWaiting_ = false;
        const glm::vec3 start = spike->transform().position();
        const glm::vec3 end = start + kUp;
        float t = 0.0f;
        while (t < spikeMovingSpeed) {
            t += engine::Time::deltaTime();
            if (auto* s = spike.get())
                s->transform().SetPosition(start +
                                           (end - start) * std::clamp(t / spikeMovingSpeed, 0.0f, 1.0f));
            co_await engine::NextFrame();
        }
        co_await engine::WaitForSeconds(kSpikeUpTime);
        float r = 0.0f;
        // A catch during the fall breaks it off and the spikes jump back to the top; an earlier
        // one lets the rise and the hold finish, then skips the fall.
        while (r < spikeMovingSpeed && !spikeHeldUp_) {
            r += engine::Time::deltaTime();
            if (auto* s = spike.get())
                s->transform().SetPosition(end +
                                           (start - end) * std::clamp(r / spikeMovingSpeed, 0.0f, 1.0f));
            co_await engine::NextFrame();
        }
        // Held up over whoever they caught (the run is over by then).
        if (spikeHeldUp_) {
            if (auto* s = spike.get()) s->transform().SetPosition(end);
            co_return;
        }
        co_await WaitToRise(kSpikeDownTime);
    }
}

void TrapController::SetTrigger() {
    if (auto* a = GetComponent<engine::Animator>()) a->SetTrigger(names::kTrigger);
}

void TrapController::EmitFired() const {
    const glm::vec3 p = transform().position();
    // Rounded, not cut: a tile at 2.9999 is logged as 3, where a plain cast would give 2.
    engine::EventLog::Emit("trap", {{"type", TrapTypeName(trapType)},
                                    {"x", static_cast<int>(std::lround(p.x))},
                                    {"z", static_cast<int>(std::lround(p.z))}});
}

void TrapController::OnTriggerTrap(PlayerController& player) {
    switch (trapType) {
        case TrapType::TRAP_SPIKE: {
            if (player.isInInvincibleMode) return;
            EmitFired();
            Play(&SoundManager::trapSpike, 1.0f);
            if (hitEffect) {
                engine::GameObject& fx =
                    engine::Instantiate(*hitEffect, transform().position() + kUp, glm::quat(1, 0, 0, 0));
                engine::Destroy(fx, kHitEffectLife);
            }
            player.Die(true, 0.0f, DeathCause::Spike);
            spikeHeldUp_ = true;
            return;
        }
        case TrapType::TRAP_MUD:
            EmitFired();
            StartCoroutine(MoveGroundMud(player.ref<PlayerController>()));
            return;
        case TrapType::TRAP_TNT:
            EmitFired();
            StartCoroutine(TNTExplode(player.ref<PlayerController>()));
            return;
        case TrapType::TRAP_LAVA:
            EmitFired();
            Play(&SoundManager::trapLava, 0.5f);
            player.Die(true, 0.0f, DeathCause::Lava);
            return;
        case TrapType::TRAP_INVERSE:
            if (isInverseActive) return;
            EmitFired();
            SetTrigger();
            player.ActivateTrapInverse();
            Play(&SoundManager::trapLava, 0.5f);
            isInverseActive = true;
            return;
        case TrapType::TRAP_NONE:
            return;
    }
}

engine::Routine TrapController::MoveGroundMud(engine::Ref<PlayerController> player) {
    SetTrigger();
    co_await engine::WaitForSeconds(kMudGrace);
    // Whoever set the trap off may have hopped away, so the ray asks who is there now. With nobody
    // caught the tile still sinks, alone.
    PlayerController* caught = PlayerAbove(transform().position());
    engine::Ref<PlayerController> victim =
        caught ? caught->ref<PlayerController>() : engine::Ref<PlayerController>();
    if (caught) {
        Play(&SoundManager::fall, 1.0f);
        caught->Die(false, 0.0f, DeathCause::Mud);
    }
    // Each frame steps from where the tile is now, so the sink speeds up and goes far below.
    float t = 0.0f;
    while (t < mudMovingSpeed && player) {
        t += engine::Time::deltaTime();
        // The share is added anew each frame: with mudMovingSpeed 1 and frames of 0.25 s the tile
        // drops 0.25 + 0.5 + 0.75 + 1 = 2.5 units.
        const float c = std::clamp(t / mudMovingSpeed, 0.0f, 1.0f);
        transform().Translate(-kUp * c);
        if (auto* v = victim.get()) v->transform().Translate(-kUp * c);
        co_await engine::NextFrame();
    }
}

engine::Routine TrapController::TNTExplode(engine::Ref<PlayerController> player) {
    float r = 0.0f;
    fuseBurning_ = true;
    while (r < tntTimeExplode) {
        r += engine::Time::deltaTime();
        SetTrigger();
        co_await engine::NextFrame();
    }
    fuseBurning_ = false;
    Play(&SoundManager::trapExplosion, 1.0f);
    // Gone from the board and from every ray; this also ends any second fuse burning on it.
    gameObject().SetActive(false);
    // The rest must run without a co_await, since the object is inactive now and its coroutines
    // end with that.
    const glm::vec3 from = transform().position();
    if (blastEffect) blastEffect(from);
    if (PlayerController* onTop = PlayerAbove(from)) onTop->Die(true, 0.0f, DeathCause::Tnt);

    for (auto it = directions.rbegin(); it != directions.rend(); ++it) {
        engine::RaycastHit hit;
        if (!engine::Physics::Raycast(from, *it, hit)) continue;
        engine::GameObject& target = hit.gameObject();
        if (target.CompareTag(tags::kTrap)) {
            auto* other = target.GetComponent<TrapController>();
            // The next fuse is started on the neighbour, not on this switched-off tile, so a chain
            // of TNT goes off one fuse after another; other traps are destroyed right away.
            if (other && other->trapType == TrapType::TRAP_TNT)
                other->StartCoroutine(other->TNTExplode(player));
            else
                engine::Destroy(target);
        } else if (!target.CompareTag(tags::kRoad)) {
            engine::Destroy(target);
        }
        // This also holds when the ground is a TNT tile that has only just been lit: a player on
        // it dies now, not when that second fuse runs out.
        if (PlayerController* p = player.get();
            p && p->currentGround.get() == &target && !target.CompareTag(tags::kRoad)) {
            p->Die(false, 0.0f, DeathCause::Tnt);
            p->StartFall(false);
        }
    }
    if (shakeCamera) shakeCamera(0.2f, 0.1f);
}

}  // namespace hopper
