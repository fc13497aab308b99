#include "flow/game_manager.h"

#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/world.h"

// The app-wide managers live on their own branches until the lead merges them; a call to one that
// is not in this build is skipped, as it is when the manager is missing from the scene.
#if __has_include("profile/character.h")
#define HOPPER_HAS_PROFILE 1
#include "profile/global_manager.h"
#endif
#if __has_include("services/google_play_manager.h")
#define HOPPER_HAS_GAME_SERVICES 1
#include "services/google_play_manager.h"
#endif
#if __has_include("services/ad_manager.h")
#define HOPPER_HAS_ADS 1
#include "services/ad_manager.h"
#endif

namespace hopper {

engine::Ref<GameManager> GameManager::Instance;
engine::Event<GameState, int, int> GameManager::OnGameStateChanged;
engine::Event<int> GameManager::OnUpdateScore;
engine::Event<int> GameManager::OnUpdateCoin;

const char* GameStateName(GameState s) {
    switch (s) {
        case GameState::Prepare: return "Prepare";
        case GameState::Playing: return "Playing";
        case GameState::Paused: return "Paused";
        case GameState::PreGameOver: return "PreGameOver";
        case GameState::GameOver: return "GameOver";
    }
    return "Unknown";
}

void GameManager::Awake() {
    Instance = ref<GameManager>();
    engine::Prefab character = defaultCharacter;
#ifdef HOPPER_HAS_PROFILE
    if (auto* profile = GlobalManager::Instance.get())
        if (engine::Prefab selected = profile->currentCharacterSelected()) character = selected;
#endif
    if (!character) return;  // a scene without characters: nothing to play
    glm::vec3 at = positionSpawn ? positionSpawn->transform().position() : glm::vec3(0.0f);
    engine::Instantiate(*character, at, glm::quat(1, 0, 0, 0));
}

void GameManager::Start() { idleTimerOrigin_ = idleTimer; }

void GameManager::Update() {
    // Works in every state: a quick way back to a fresh run.
    if (engine::Input::GetKeyDown(engine::KeyCode::Space)) StartCoroutine(Restart(1.0f));
}

void GameManager::SetGameState(hopper::GameState s) {
    if (s == gameState_) return;
    gameState_ = s;
    engine::EventLog::Emit("state", {{"state", GameStateName(s)}, {"score", score}, {"coin", coin}});
    OnGameStateChanged.Raise(s, score, coin);
}

void GameManager::StartGame() { SetGameState(hopper::GameState::Playing); }

void GameManager::GameOver() {
    SetGameState(hopper::GameState::GameOver);
#ifdef HOPPER_HAS_GAME_SERVICES
    if (auto* services = GooglePlayManager::Instance.get()) services->ReportScore(score, "highscore");
#endif
    StartCoroutine(ShowAdsDelay(1.0f));
}

void GameManager::SetScore() {
    score += 1;
    OnUpdateScore.Raise(score);
}

void GameManager::SetCoin() {
#ifdef HOPPER_HAS_PROFILE
    if (auto* profile = GlobalManager::Instance.get()) profile->AddCoin(1);
#endif
    coin += 1;
    engine::EventLog::Emit("coin", {{"coin", coin}});
    OnUpdateCoin.Raise(coin);
}

void GameManager::RestartGame(float delay) { StartCoroutine(Restart(delay)); }

engine::Routine GameManager::Restart(float delay) {
    co_await engine::WaitForSeconds(delay);
    engine::SceneManager::LoadScene(engine::SceneManager::GetActiveSceneName());
}

engine::Routine GameManager::ShowAdsDelay(float delay) {
    co_await engine::WaitForSeconds(delay);
#ifdef HOPPER_HAS_ADS
    if (auto* ads = AdManager::Instance.get()) ads->ShowAd();
#endif
}

}  // namespace hopper
