#include "player/player_controller.h"

#include <algorithm>
#include <cmath>
#include <glm/gtx/norm.hpp>

#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "player/death_show.h"
#include "player/input_helper.h"
#include "player/trap_target.h"
#include "profile/character.h"
#include "profile/global_manager.h"
#include "services/comfort.h"
#include "services/sound_manager.h"
#include "world/board_manager.h"
#include "world/slippery.h"

namespace hopper {

engine::ContextEvent<> PlayerController::PlayerStarted;
engine::ContextEvent<> PlayerController::PlayerDied;

PlayerController* PlayerController::Find() {
    if (GameManager* gm = GameManager::Instance.get())
        if (engine::GameObject* character = gm->character())
            if (auto* p = character->GetComponentInChildren<PlayerController>(true);
                p && p->gameObject().activeInHierarchy())
                return p;
    return engine::FindObjectOfType<PlayerController>();
}

namespace {

// The two directions are perpendicular world axes, not opposites, so a hop never goes back the way
// it came.
const glm::vec3 kLeft(1.0f, 0.0f, 0.0f);   // a tap on the left half
const glm::vec3 kRight(0.0f, 0.0f, 1.0f);  // a tap on the right half
const glm::vec3 kUp(0.0f, 1.0f, 0.0f);

constexpr float kHopTime = 0.15f;
constexpr float kBumpTime = 0.25f;
constexpr float kRayLift = 0.5f;       // rays start this far above the feet, inside the player
constexpr float kProbeLength = 1.2f;   // obstacle probe: the next cell and a little more
constexpr float kGroundRay = 1.5f;     // finds ground at most 1 below the feet
constexpr float kPushLength = 1.0f;    // armored push, at foot height
constexpr float kArmorWarning = 0.1f;  // last moments of armor: no hop into an obstacle
constexpr float kInverseSpin = 50.0f;  // degrees per second of the question mark
constexpr float kDustLife = 0.5f;
constexpr float kSlideTime = 0.3f;  // one cell of ice: slower than a hop, so it reads as a glide

// Compares the squared distance, so 1e-10 means less than 0.00001 units apart.
bool Same(const glm::vec3& a, const glm::vec3& b) {
    return glm::length2(a - b) < 1e-10f;
}

// The middle of the cell under p, at p's height. Between two cells a ray down runs along the seam
// of their boxes and meets neither.
glm::vec3 CellMiddle(const glm::vec3& p) {
    return glm::vec3(std::round(p.x), p.y, std::round(p.z));
}

// Takes a pointer to the member, so the sound is looked up only once the manager is known to
// exist. Without a manager the call is silent.
void Play(Sound SoundManager::*which, float maxVolumeScale) {
    if (auto* sm = SoundManager::Instance.get()) sm->PlaySound(sm->*which, true, maxVolumeScale);
}

// Rounds to the nearest cell: a position of 2.9999 is cell 3, where a plain cast would give 2.
nlohmann::json Cell(const glm::vec3& p) {
    return {{"x", static_cast<int>(std::lround(p.x))}, {"z", static_cast<int>(std::lround(p.z))}};
}

}  // namespace

// These names go into the "die" event and to GameManager::GameOver, so a renamed cause changes
// both.
const char* DeathCauseName(DeathCause c) {
    switch (c) {
        case DeathCause::Fall:
            return "fall";
        case DeathCause::Ground:
            return "ground";
        case DeathCause::Eagle:
            return "eagle";
        case DeathCause::Spike:
            return "spike";
        case DeathCause::Mud:
            return "mud";
        case DeathCause::Tnt:
            return "tnt";
        case DeathCause::Lava:
            return "lava";
        case DeathCause::Enemy:
            return "enemy";
    }
    return "unknown";
}

void PlayerController::Awake() {
    if (auto* gm = engine::FindObjectOfType<GameManager>()) gameManager = gm->ref<GameManager>();
    // The member Character hides the type of the same name inside the class, so the type needs its
    // hopper:: prefix.
    if (auto* c = GetComponent<hopper::Character>()) Character = c->ref<hopper::Character>();
    // A clone carries the template's references: point at our own armor child instead.
    if (engine::Transform* a = transform().Find(names::kArmor)) armor = a->gameObject().ref();
    if (engine::Transform* w = transform().Find(names::kIdleShadow)) idleShadow = w->gameObject().ref();
    if (engine::Transform* w = transform().Find(names::kIdleCracks)) idleCracks = w->gameObject().ref();
}

void PlayerController::Start() {
    // The figure shows the character's own model; the root only holds it for the template.
    if (engine::Transform* figure = transform().Find(names::kCharacter)) {
        engine::GameObject& mesh = figure->gameObject();
        if (auto* own = GetComponent<engine::MeshFilter>())
            if (auto* dst = mesh.GetComponent<engine::MeshFilter>()) dst->mesh = own->mesh;
        if (auto* own = GetComponent<engine::MeshRenderer>())
            if (auto* dst = mesh.GetComponent<engine::MeshRenderer>())
                dst->sharedMaterial = own->sharedMaterial;
        playerMesh = mesh.ref();
    }
    if (auto* a = GetComponent<engine::Animator>()) anim = a->ref<engine::Animator>();
    // A starting value until a tap picks a side. The armor push reads it as well, so it must
    // always be a real direction.
    movingDirection = engine::Random::value() > 0.5f ? kLeft : kRight;
    if (playerMesh)
        if (engine::Transform* mark = playerMesh->transform().Find(names::kPropQuestion))
            InverseMark = mark->gameObject().ref();
    if (armor) armor->SetActive(false);
    if (InverseMark) InverseMark->SetActive(false);
    if (idleShadow) idleShadow->SetActive(false);
    if (idleCracks) idleCracks->SetActive(false);
}

void PlayerController::ResetIdleTimer() {
    if (auto* gm = gameManager.get()) gm->idleTimer = gm->idleTimerOrigin();
}

void PlayerController::Update() {
    GameManager* gm = gameManager.get();
    if (!gm || gm->GameState() == GameState::GameOver) return;
    const glm::vec3 position = transform().position();

    if (const auto steer = InputHelper::Steering()) {
        const engine::Touch touch = steer->touch;
        if (steer->overWidget) return;
        // A finger still down after a move: the tap is lost and the landing waits for a free frame.
        // On the ice nothing steers until the slide stops.
        if (endMoving || sliding_) return;
        if (!startRun) {
            startRun = true;
            canMove_ = true;
            gm->StartGame();
            PlayerStarted.Raise();
        }
        if (touch.phase == engine::TouchPhase::Began) {
            currentGround.reset();
            const int half = engine::Screen::width() / 2;
            const float x = touch.position.x;
            if (x < half) movingDirection = isInverseActive ? kRight : kLeft;
            if (x > half) movingDirection = isInverseActive ? kLeft : kRight;

            engine::RaycastHit hit;
            if (engine::Physics::Raycast(position + kUp * kRayLift, movingDirection, hit, kProbeLength) &&
                hit.gameObject().CompareTag(tags::kObstacle)) {
                isBlockedObstacle_ = !isInInvincibleMode;
                if (!isInInvincibleMode) StartCoroutine(JumpOnObstacle(movingDirection));
            } else {
                isBlockedObstacle_ = false;
            }
            if (!isBlockedObstacle_ && canMove_ && x != static_cast<float>(half)) {
                StartCoroutine(MovePlayerByTouch(movingDirection));
                if (inverseCount_ > 0)
                    inverseCount_ -= 1;
                else
                    isInverseActive = false;
            }
            // Read after the hop's first step: a tap that sets off a hop counts as moving.
            if (!Same(transform().position(), lastPosition_)) ResetIdleTimer();
        }
    }

    // Landing processing: only in a frame without a finger on the screen, and only standing: a move
    // that is still on its way (a bump that ended during a hop, armor gone mid-glide) lands at its end.
    if (endMoving && !isCameraMove) {
        const glm::vec3 now = transform().position();
        if (!Same(now, lastPosition_)) {
            lastPosition_ = now;
            ResetIdleTimer();
        }
        endMoving = false;
        canMove_ = true;
        CheckRaycast();
    }

    if (InverseMark) {
        if (isInverseActive)
            InverseMark->transform().Rotate(glm::vec3(0.0f, kInverseSpin * engine::Time::deltaTime(), 0.0f));
        if (InverseMark->activeSelf() != isInverseActive) InverseMark->SetActive(isInverseActive);
    }

    if (isInInvincibleMode) CheckAndHitObstacle();

    if (!sliding_) IdleCountdown();
    IdleWarning();
}

void PlayerController::IdleWarning() {
    GameManager* gm = gameManager.get();
    const GlobalManager* profile = GlobalManager::Instance.get();
    // Repeats the conditions under which IdleCountdown can kill, ground included, so the warning
    // does not show when no death can follow.
    const bool counting = gm && gm->GameState() == GameState::Playing && !sliding_ && currentGround &&
                          !(profile && profile->isDebug);
    const float left = gm ? gm->idleTimer : 0.0f;
    const bool warn = counting && left > 0.0f && left <= kIdleWarning;
    const float k =
        warn ? 1.0f - left / kIdleWarning : 0.0f;  // 0 at the start of the last second, 1 at its end
    // Halfway through the warning k is 0.5, which puts the shadow at x = 0.8 with a scale of 0.95.
    // At the end it lies under the player at 1.4.
    if (engine::GameObject* s = idleShadow.get()) {
        if (s->activeSelf() != warn) s->SetActive(warn);
        if (warn) {
            // Comes in from the eagle's side, growing and darkening as it nears.
            s->transform().SetLocalPosition(glm::vec3(1.6f * (1.0f - k), 0.02f, 0.0f));
            s->transform().SetLocalScale(glm::vec3(0.5f + 0.9f * k, 1.0f, 0.5f + 0.9f * k));
        }
    }
    if (engine::GameObject* c = idleCracks.get()) {
        const bool cracks = warn && k > 0.35f;
        if (c->activeSelf() != cracks) c->SetActive(cracks);
        if (cracks) c->transform().SetLocalScale(glm::vec3(0.4f + 0.6f * k, 1.0f, 0.4f + 0.6f * k));
    }
    // screeched_ holds the last frame's warning state, so the cry sounds once as a warning begins
    // and can sound again for the next one.
    if (warn && !screeched_) Play(&SoundManager::eagleComing, 0.25f);
    screeched_ = warn;
}

engine::Routine PlayerController::MovePlayerByTouch(glm::vec3 jumpingDirection) {
    isIdle = false;
    isCameraMove = true;
    canMove_ = false;
    const glm::vec3 start = transform().position();
    Play(&SoundManager::jump, 0.8f);
    if (!gameManager || !gameManager->replaying()) Comfort::HopBuzz();
    glm::vec3 end;
    if (Same(jumpingDirection, kLeft)) {
        end = start + kLeft;
        if (playerMesh) playerMesh->transform().SetLocalRotation(engine::rot::AngleAxis(90.0f, kUp));
    } else {
        end = start + kRight;
        if (playerMesh) playerMesh->transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
    }
    if (anim) anim->SetBool(names::kIsJump, true);
    float t = 0.0f;
    while (t < kHopTime) {
        t += engine::Time::deltaTime();
        transform().SetPosition(start + (end - start) * std::clamp(t / kHopTime, 0.0f, 1.0f));
        co_await engine::NextFrame();
    }

    isCameraMove = false;
    // Killed in the air: the run is already over and reported, so this hop lands nowhere. It scores
    // nothing, stores nothing and leaves the board as it is.
    if (auto* gm = gameManager.get(); gm && gm->GameState() == GameState::GameOver) {
        if (anim) anim->SetBool(names::kIsJump, false);
        co_return;
    }
    endMoving = true;
    isIdle = true;
    if (anim) anim->SetBool(names::kIsJump, false);
    CompleteForwardMove("hop");
}

// Shared by hops and slides, once for each cell gained. It runs before the landing check, so a hop
// into a gap is scored too. SetScore comes first because the event and the mystery box check read
// the new score.
void PlayerController::CompleteForwardMove(const char* event) {
    if (auto* gm = gameManager.get()) {
        gm->SetScore();
        nlohmann::json fields = Cell(transform().position());
        fields["score"] = gm->score;
        engine::EventLog::Emit(event, std::move(fields));
    }
    if (particleJump) {
        engine::GameObject& dust =
            engine::Instantiate(*particleJump, transform().position(), glm::quat(1, 0, 0, 0));
        engine::Destroy(dust, kDustLife);
    }
    if (auto* profile = GlobalManager::Instance.get()) {
        const std::string name = Character ? UpperName(Character->characterName) : std::string();
        profile->MisteryBoxCheckV2(gameManager ? gameManager->score : 0, name, false);
    }
    if (auto* board = BoardManager::instance.get()) board->DestroyAndSpawnNewLand();
}

engine::Routine PlayerController::SlideAlong(glm::vec3 direction) {
    // From the middle of the cell: a glide carries the character from one cell's middle to the next.
    const glm::vec3 start = CellMiddle(transform().position());
    // The ice stops at whatever stands in the cell ahead.
    engine::RaycastHit hit;
    if (engine::Physics::Raycast(start + kUp * kRayLift, direction, hit, kProbeLength) &&
        hit.gameObject().CompareTag(tags::kObstacle))
        co_return;
    sliding_ = true;
    isIdle = false;
    isCameraMove = true;
    canMove_ = false;
    const glm::vec3 end = start + direction;
    float t = 0.0f;
    while (t < kSlideTime) {
        t += engine::Time::deltaTime();
        transform().SetPosition(start + (end - start) * std::clamp(t / kSlideTime, 0.0f, 1.0f));
        co_await engine::NextFrame();
    }
    sliding_ = false;
    isCameraMove = false;
    if (auto* gm = gameManager.get(); gm && gm->GameState() == GameState::GameOver) co_return;
    // Arrived like a hop: the landing check of the next free frame sees what lies here.
    endMoving = true;
    isIdle = true;
    CompleteForwardMove("slide");
}

// The root stays in its cell; only the figure turns and plays the jump for the length of the bump.
engine::Routine PlayerController::JumpOnObstacle(glm::vec3 jumpingDirection) {
    canMove_ = false;
    isIdle = false;
    Play(&SoundManager::jump, 0.8f);
    if (playerMesh)
        playerMesh->transform().SetLocalRotation(
            Same(jumpingDirection, kLeft) ? engine::rot::AngleAxis(90.0f, kUp) : glm::quat(1, 0, 0, 0));
    engine::EventLog::Emit("bump", Cell(transform().position()));
    if (anim) anim->SetBool(names::kIsJump, true);
    float t = 0.0f;
    while (t < kBumpTime) {
        t += engine::Time::deltaTime();
        co_await engine::NextFrame();
    }
    // The landing check is needed here too: it gives back canMove_ and finds currentGround again,
    // which the tap had cleared.
    endMoving = true;
    isIdle = true;
    if (anim) anim->SetBool(names::kIsJump, false);
}

// This toggles: a second trap during an inversion brings normal steering back instead of
// prolonging it. Update then hides the mark again, since it follows isInverseActive.
void PlayerController::ActivateTrapInverse() {
    isInverseActive = !isInverseActive;
    inverseCount_ = 2;
    if (InverseMark) InverseMark->SetActive(true);
}

void PlayerController::CheckRaycast() {
    if (auto* gm = gameManager.get(); gm && gm->GameState() == GameState::GameOver) return;
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(CellMiddle(transform().position()) + kUp * kRayLift, -kUp, hit,
                                  kGroundRay)) {
        isWalkOnRoad = false;
        Die(false, 0.0f, DeathCause::Fall);
        Play(&SoundManager::fall, 0.5f);
        StartFall(false);
        return;
    }
    engine::GameObject& ground = hit.gameObject();
    currentGround = ground.ref();
    isWalkOnRoad = false;
    if (ground.CompareTag(tags::kTrap) || ground.CompareTag(tags::kInverse)) {
        if (isInInvincibleMode) return;
        // A trap without its component is left alone: the templates always give it one.
        if (auto* trap = ground.GetComponentInParent<TrapTarget>()) trap->OnTriggerTrap(*this);
    } else if (ground.CompareTag(tags::kRoad)) {
        isWalkOnRoad = true;
    } else if (auto* ice = ground.GetComponent<Slippery>(); ice && ice->carriesOn && !sliding_) {
        StartCoroutine(SlideAlong(ice->direction));
    }
}

// Drops at a constant speed with nothing in the loop to stop it. The ground is looked up again
// each frame, as it may be removed while the player is still falling.
engine::Routine PlayerController::Fall(bool withGround) {
    for (;;) {
        const glm::vec3 drop(0.0f, -fallingSpeed * engine::Time::deltaTime(), 0.0f);
        if (withGround)
            if (auto* ground = currentGround.get()) ground->transform().Translate(drop);
        transform().Translate(drop);
        co_await engine::NextFrame();
    }
}

void PlayerController::Die(bool deletePlayer, float timeDestroy, DeathCause cause) {
    const bool first = !gameManager || gameManager->GameState() != GameState::GameOver;
    if (first) DeathShow::Begin(*this, cause);
    if (first && (!gameManager || !gameManager->replaying())) Comfort::DeathBuzz();
    if (idleShadow) idleShadow->SetActive(false);
    if (idleCracks) idleCracks->SetActive(false);
    PlayerDied.Raise();
    Play(&SoundManager::gameOver, 0.5f);
    nlohmann::json fields = Cell(transform().position());
    fields["cause"] = DeathCauseName(cause);
    if (auto* gm = gameManager.get()) fields["score"] = gm->score;
    engine::EventLog::Emit("die", std::move(fields));
    if (deletePlayer) engine::Destroy(gameObject(), timeDestroy);
    if (auto* gm = gameManager.get()) gm->GameOver(DeathCauseName(cause));
}

void PlayerController::ActivateInvisibleMode() {
    if (isCountingDownTime_) return;  // no extension
    Play(&SoundManager::armor, 0.5f);
    if (armor) armor->SetActive(true);
    engine::EventLog::Emit("armor", {{"active", true}});
    StartCoroutine(CountDownInvisibleTime());
}

engine::Routine PlayerController::CountDownInvisibleTime() {
    isInInvincibleMode = true;
    isCountingDownTime_ = true;
    const float duration = gameManager ? gameManager->invincibleTime : 5.0f;
    float t = 0.0f;
    while (t < duration) {
        t += engine::Time::deltaTime();
        // Armor about to go: an obstacle straight ahead must not be hopped into any more.
        if (t > duration - kArmorWarning && playerMesh) {
            engine::RaycastHit hit;
            if (engine::Physics::Raycast(transform().position() + kUp * kRayLift,
                                         playerMesh->transform().forward(), hit, kProbeLength) &&
                hit.gameObject().CompareTag(tags::kObstacle))
                canMove_ = false;
        }
        co_await engine::NextFrame();
    }
    isInInvincibleMode = false;
    isCountingDownTime_ = false;
    if (armor) armor->SetActive(false);
    engine::EventLog::Emit("armor", {{"active", false}});
    // Mid-hop or mid-glide the character stands on no cell yet: the move's own landing checks the
    // ground where it arrives. (From the point between two cells a glide would start off the grid,
    // and the ray down would run along the seam of two cells and find no ground.)
    if (isCameraMove) co_return;
    endMoving = true;
    CheckRaycast();
}

// The ray runs at foot height and is shorter than the steering probe, so it meets the obstacle the
// player is about to touch.
void PlayerController::CheckAndHitObstacle() {
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(transform().position(), movingDirection, hit, kPushLength)) return;
    if (!hit.gameObject().CompareTag(tags::kObstacle)) return;
    auto* body = hit.gameObject().GetComponent<engine::Rigidbody>();
    if (!body) return;  // an obstacle that cannot be knocked loose stays put
    // A kinematic body has not been hit yet, so the sound plays on the first push alone. Later
    // frames keep pushing while the obstacle is within reach.
    if (body->isKinematic) Play(&SoundManager::trapSpike, 0.5f);
    body->isKinematic = false;
    body->AddForce((movingDirection + kUp) * 100.0f);
    body->AddTorque(movingDirection * 50.0f);
}

void PlayerController::SetCoin() {
    if (auto* gm = gameManager.get()) gm->SetCoin();
}

void PlayerController::IdleCountdown() {
    GameManager* gm = gameManager.get();
    if (!gm || gm->GameState() != GameState::Playing) return;
    if (auto* profile = GlobalManager::Instance.get(); profile && profile->isDebug) return;
    gm->idleTimer -= engine::Time::deltaTime();
    if (gm->idleTimer > 0.0f) return;
    // Without ground, as in the middle of a hop, nobody dies and the timer simply starts over.
    if (engine::GameObject* ground = currentGround.get()) {
        // A road never gives way, so there the eagle always comes. On other ground the odds are
        // even, and the random number is drawn only in that case.
        if (!ground->CompareTag(tags::kRoad) && engine::Random::value() <= 0.5f) {
            // The ground gives way under a player who lingers.
            Die(false, 0.0f, DeathCause::Ground);
            Play(&SoundManager::fall, 0.5f);
            StartFall(true);
        } else {
            engine::Prefab eagle = nullptr;
            if (auto* profile = GlobalManager::Instance.get()) eagle = profile->prefabEagle;
            if (eagle) engine::Instantiate(*eagle);
            // The player stays for 0.2 s, the moment when the death show has the talons close. The
            // death happens even when there is no eagle prefab.
            Die(true, 0.2f, DeathCause::Eagle);
        }
    }
    // Restarted in every case, or the expired timer would fire again in the next frame.
    gm->idleTimer = gm->idleTimerOrigin();
}

}  // namespace hopper
