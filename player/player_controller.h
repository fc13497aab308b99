#pragma once
// The player's character: taps become hops (or bumps against an obstacle), the landing check after
// every move, falling, armor, the idle timeout and death.
//
// Geometry: the player stands at y = 0 on cells whose top face is at y = 0. Its rays start 0.5 above
// its feet (inside its own collider, so they never see it): the landing ray straight down, 1.5
// long; the obstacle probe along the aim, 1.2 long. The armored push runs at foot height, 1 long.
#include <glm/vec3.hpp>
#include <string>

#include "camera/camera_target.h"
#include "engine/animation.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/instance.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace hopper {

class GameManager;
class Character;  // profile/character.h

// Why a run ended, as the run's event log names it ("fall", "ground", ...).
enum class DeathCause { Fall, Ground, Eagle, Spike, Mud, Tnt, Lava, Enemy };
const char* DeathCauseName(DeathCause c);

// Tags and names every physics check and lookup of the game compares.
namespace tags {
inline constexpr const char* kPlayer = "Player";
inline constexpr const char* kObstacle = "Obstacle";
inline constexpr const char* kTrap = "Trap";
inline constexpr const char* kInverse = "Inverse";
inline constexpr const char* kRoad = "Road";
inline constexpr const char* kSafeLand = "SafeLand";
}  // namespace tags
namespace names {
inline constexpr const char* kCharacter = "Character";         // the visible figure, child of the player
inline constexpr const char* kPropQuestion = "Prop_Question";  // the inverse mark, child of "Character"
inline constexpr const char* kArmor = "Armor";                 // the armor visual, child of the player
inline constexpr const char* kIdleShadow =
    "IdleShadow";  // the eagle's shadow closing in, child of the player
inline constexpr const char* kIdleCracks =
    "IdleCracks";  // the ground cracking underfoot, child of the player
inline constexpr const char* kLandGroup = "landGroup";
inline constexpr const char* kRowGroupPrefix = "RowGroup : ";
inline constexpr const char* kUI = "UI";
inline constexpr const char* kFlyClip = "Fly";
inline constexpr const char* kIsJump = "isJump";    // animator bool of the player
inline constexpr const char* kIsDie = "isDie";      // animator trigger of the player
inline constexpr const char* kTrigger = "Trigger";  // animator trigger of traps and enemies
}  // namespace names

class PlayerController : public engine::Behaviour<PlayerController>, public CameraTarget {
public:
    static engine::ContextEvent<> PlayerStarted;  // the first touch started the run
    static engine::ContextEvent<> PlayerDied;     // every Die call
    // The run's player as a search of the world would find it (the first active one), without the
    // search while the character the game manager cloned is there and active.
    static PlayerController* Find();

    // Tunables of the character template.
    float fallingSpeed = 10.0f;             // units per second
    engine::Prefab particleJump = nullptr;  // landing dust, one puff per hop
    engine::Ref<engine::GameObject> armor;  // found as the child "Armor" when created
    // The warning of the idle timer's last second: found as children when created.
    engine::Ref<engine::GameObject> idleShadow, idleCracks;
    static constexpr float kIdleWarning = 1.0f;  // seconds before the timeout the warning shows

    // Read (and some written) by the board, traps, pickups, enemies and the camera.
    bool startRun = false;
    bool isCameraMove = false;        // a hop is moving the player
    bool isInInvincibleMode = false;  // armor on
    bool endMoving = false;           // a move ended; landing processing is pending
    bool isIdle = false;              // standing, neither hopping nor bumping
    bool isInverseActive = false;     // left and right taps swapped
    bool isWalkOnRoad = false;        // the last landing check found a road
    glm::vec3 movingDirection{1.0f, 0.0f, 0.0f};
    engine::Ref<engine::GameObject> currentGround;  // ground of the last landing check
    engine::Ref<engine::GameObject> playerMesh;     // the child "Character"
    engine::Ref<engine::GameObject> InverseMark;    // the child "Prop_Question" of playerMesh
    engine::Ref<engine::Animator> anim;
    engine::Ref<GameManager> gameManager;
    engine::Ref<hopper::Character> Character;

    bool canMove() const { return canMove_; }
    bool isBlockedObstacle() const { return isBlockedObstacle_; }
    bool isCountingDownTime() const { return isCountingDownTime_; }
    float inverseCount() const { return inverseCount_; }
    const glm::vec3& lastPosition() const { return lastPosition_; }

    // Called by the inverse tile: flips the controls for the next three hops.
    void ActivateTrapInverse();
    // The landing check: what lies under the player's feet.
    void CheckRaycast();
    // Ends the run. deletePlayer destroys the player after timeDestroy seconds (0: end of frame).
    void Die(bool deletePlayer, float timeDestroy, DeathCause cause);
    // Sinks the player (and with withGround its current ground) for ever; runs on the player.
    void StartFall(bool withGround) { StartCoroutine(Fall(withGround)); }
    engine::Routine Fall(bool withGround);
    // Armor pickup: invincible for the game manager's invincibleTime; no extension while it runs.
    void ActivateInvisibleMode();
    engine::Routine CountDownInvisibleTime();
    // While armored: knocks loose the obstacle right ahead.
    void CheckAndHitObstacle();
    void SetCoin();

    // Carried one cell along slippery land; no tap counts until it stops.
    engine::Routine SlideAlong(glm::vec3 direction);
    bool isSliding() const { return sliding_; }

    engine::Routine MovePlayerByTouch(glm::vec3 jumpingDirection);
    engine::Routine JumpOnObstacle(glm::vec3 jumpingDirection);

    bool CameraMoves() const override { return isCameraMove; }
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void IdleCountdown();
    // The last second of standing still: a shadow circles in, the ground cracks, a screech.
    void IdleWarning();
    void ResetIdleTimer();
    // A move that took the character one row on: the point, the box check, a new row.
    void CompleteForwardMove(const char* event);

    bool canMove_ = false;
    bool isBlockedObstacle_ = false;
    bool isCountingDownTime_ = false;
    bool sliding_ = false;
    bool screeched_ = false;
    float inverseCount_ = 2.0f;
    glm::vec3 lastPosition_{0.0f};
};

}  // namespace hopper
