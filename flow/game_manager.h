#pragma once
// One run: its state, its score and coin counters, and the three events the HUD follows. The
// manager is the first object of the game scene; when created it clones the selected character at
// the spawn point, so everything created after it can find the player.
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace hopper {

enum class GameState { Prepare = 0, Playing = 1, Paused = 2, PreGameOver = 3, GameOver = 4 };

// "Prepare", "Playing", ... as the run's event log writes them.
const char* GameStateName(GameState s);

class GameManager : public engine::Behaviour<GameManager> {
public:
    static engine::Ref<GameManager> Instance;
    // (new state, score, coin); raised only when the state really changes.
    static engine::Event<hopper::GameState, int, int> OnGameStateChanged;
    static engine::Event<int> OnUpdateScore;  // new score
    static engine::Event<int> OnUpdateCoin;   // coins picked up in this run

    engine::Ref<engine::GameObject> positionSpawn;  // where the character is cloned
    float invincibleTime = 5.0f;                    // armor length, seconds
    float idleTimer = 2.0f;                         // idle allowance left, counted down by the player
    int score = 0;                                  // forward hops completed in this run
    int coin = 0;                                   // coins picked up in this run
    // The character cloned when no profile is there to choose one (tests, a scene started alone).
    engine::Prefab defaultCharacter = nullptr;

    hopper::GameState GameState() const { return gameState_; }
    float idleTimerOrigin() const { return idleTimerOrigin_; }

    void StartGame();
    void GameOver();
    void SetScore();
    void SetCoin();
    void RestartGame(float delay);

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void SetGameState(hopper::GameState s);
    engine::Routine Restart(float delay);
    engine::Routine ShowAdsDelay(float delay);

    hopper::GameState gameState_ = hopper::GameState::Prepare;
    float idleTimerOrigin_ = 2.0f;
};

}  // namespace hopper
