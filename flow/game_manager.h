#pragma once
// One run: its state, its score and coin counters, and the three events the HUD follows. The
// manager is the first object of the game scene; when created it clones the selected character at
// the spawn point, so everything created after it can find the player.
#include <optional>
#include <string_view>

#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/instance.h"
#include "engine/ref.h"
#include "engine/input.h"
#include "engine/routine.h"
#include "replay/replay.h"

namespace hopper {

// What the steering saw of the player's finger in one frame: the tap it follows (the first touch that
// began in it), and whether a button took it. The run's record keeps it, frame by frame.
struct Steer {
    engine::Touch touch;
    bool overWidget = false;  // a button takes it; the steering leaves it alone
};

enum class GameState { Prepare = 0, Playing = 1, Paused = 2, PreGameOver = 3, GameOver = 4 };

// "Prepare", "Playing", ... as the run's event log writes them.
const char* GameStateName(GameState s);

class GameManager : public engine::Behaviour<GameManager> {
public:
    static engine::InstanceRef<GameManager> Instance;
    // (new state, score, coin); raised only when the state really changes.
    static engine::ContextEvent<hopper::GameState, int, int> OnGameStateChanged;
    static engine::ContextEvent<int> OnUpdateScore;  // new score
    static engine::ContextEvent<int> OnUpdateCoin;   // coins picked up in this run
    // (record, played back): raised once when the run is over, with its complete record (score,
    // cause, frames; the cause is "" for a run that ended otherwise than by a death). The replay
    // files, the score server's outbox and the run simulation all hear of a run's end here.
    static engine::ContextEvent<const replay::Replay&, bool> OnRunEnded;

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
    // `cause`: how the player died ("" when the run ends otherwise).
    void GameOver(std::string_view cause = {});
    void SetScore();
    void SetCoin();
    void RestartGame(float delay);

    void Awake() override;
    void Start() override;
    void Update() override;

    // ---- the run's record: its seed, character, board width and what the steering saw, frame by
    // frame; complete (score, cause, frames) once the run is over.
    const replay::Replay& record() const { return record_; }
    bool recordComplete() const { return recordComplete_; }
    // Frames of this run so far; paused frames do not count.
    int runFrame() const { return runFrame_; }
    // True when this run plays back a recorded one (RunOptions::playback) instead of reading touches.
    bool replaying() const { return replaying_; }
    // False when the recorded run names a character this game does not have.
    bool replayPlayable() const { return replayPlayable_; }
    void RecordSteer(const Steer& steer);
    std::optional<Steer> ReplayedSteer();
    // The character this manager cloned at the spawn point (empty in a scene without characters).
    engine::GameObject* character() const { return character_.get(); }

private:
    void SetGameState(hopper::GameState s);
    engine::Routine Restart(float delay);
    engine::Routine ShowAdsDelay(float delay);

    hopper::GameState gameState_ = hopper::GameState::Prepare;
    engine::Ref<engine::GameObject> character_;
    float idleTimerOrigin_ = 2.0f;
    replay::Replay record_;
    bool recordComplete_ = false;
    int runFrame_ = 0;
    bool replaying_ = false;
    bool replayPlayable_ = true;
    std::vector<replay::Tap> replayTaps_;
    size_t replayNext_ = 0;  // the first recorded touch not yet over
};

}  // namespace hopper
