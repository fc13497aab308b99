#include "flow/game_manager.h"

#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/world.h"
#include "profile/global_manager.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"

namespace hopper {

engine::Ref<GameManager> GameManager::Instance;
engine::Event<GameState, int, int> GameManager::OnGameStateChanged;
engine::Event<int> GameManager::OnUpdateScore;
engine::Event<int> GameManager::OnUpdateCoin;

const char* GameStateName(GameState s) {
    switch (s) {
        case GameState::Prepare:
            return "Prepare";
        case GameState::Playing:
            return "Playing";
        case GameState::Paused:
            return "Paused";
        case GameState::PreGameOver:
            return "PreGameOver";
        case GameState::GameOver:
            return "GameOver";
    }
    return "Unknown";
}

void GameManager::Awake() {
    Instance = ref<GameManager>();
    engine::Prefab character = defaultCharacter;
    if (auto* profile = GlobalManager::Instance.get())
        if (engine::Prefab selected = profile->currentCharacterSelected()) character = selected;
    if (!character) return;  // a scene without characters: nothing to play
    glm::vec3 at = positionSpawn ? positionSpawn->transform().position() : glm::vec3(0.0f);
    engine::Instantiate(*character, at, glm::quat(1, 0, 0, 0));
}

void GameManager::Start() {
    idleTimerOrigin_ = idleTimer;
}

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

void GameManager::StartGame() {
    SetGameState(hopper::GameState::Playing);
}

void GameManager::GameOver() {
    SetGameState(hopper::GameState::GameOver);
    if (auto* services = GooglePlayManager::Instance.get()) services->ReportScore(score, "highscore");
    StartCoroutine(ShowAdsDelay(1.0f));
}

void GameManager::SetScore() {
    score += 1;
    OnUpdateScore.Raise(score);
}

void GameManager::SetCoin() {
    if (auto* profile = GlobalManager::Instance.get()) profile->AddCoin(1);
    coin += 1;
    engine::EventLog::Emit("coin", {{"coin", coin}});
    OnUpdateCoin.Raise(coin);
}

void GameManager::RestartGame(float delay) {
    StartCoroutine(Restart(delay));
}

engine::Routine GameManager::Restart(float delay) {
    co_await engine::WaitForSeconds(delay);
    engine::SceneManager::LoadScene(engine::SceneManager::GetActiveSceneName());
}

engine::Routine GameManager::ShowAdsDelay(float delay) {
    co_await engine::WaitForSeconds(delay);
    if (auto* ads = AdManager::Instance.get()) ads->ShowAd();
}

}  // namespace hopper
