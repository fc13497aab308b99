#include "flow/game_manager.h"

#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/run_options.h"
#include "flow/watching.h"
#include "profile/character.h"
#include "profile/global_manager.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"
#include "world/board_manager.h"

namespace hopper {

engine::InstanceRef<GameManager> GameManager::Instance;
engine::ContextEvent<GameState, int, int> GameManager::OnGameStateChanged;
engine::ContextEvent<int> GameManager::OnUpdateScore;
engine::ContextEvent<int> GameManager::OnUpdateCoin;
engine::ContextEvent<const replay::Replay&, bool> GameManager::OnRunEnded;

// There is no default case, so a compiler with switch warnings on can point out a state added
// without a name. A value outside the enum gives "Unknown".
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

namespace {

// A null prefab and a prefab without a Character both give "", so callers can compare names
// without checking first.
std::string CharacterName(engine::Prefab character) {
    if (!character) return "";
    const Character* c = character->GetComponent<Character>();
    return c ? UpperName(c->characterName) : "";
}

// The profile's character of that name, whether or not this player has unlocked it: a recorded run
// is watched with the animal that ran it.
engine::Prefab CharacterNamed(const std::string& name, const GlobalManager* profile,
                              engine::Prefab fallback) {
    if (profile)
        for (engine::Prefab c : profile->characters)
            if (CharacterName(c) == name) return c;
    // The fallback is held to the same name: if nothing matches, the answer is null rather than
    // some other animal.
    return CharacterName(fallback) == name ? fallback : nullptr;
}

}  // namespace

void GameManager::Awake() {
    Instance = ref<GameManager>();
    const GlobalManager* profile = GlobalManager::Instance.get();
    engine::Prefab character = defaultCharacter;
    if (profile)
        if (engine::Prefab selected = profile->currentCharacterSelected()) character = selected;

    RunOptions& options = RunOptions::Get();
    if (!options.character.empty()) character = CharacterNamed(options.character, profile, defaultCharacter);
    std::string board = replay::kAnyBoard;
    if ((options.daily || options.todayChosen) && !options.playback) {
        // The day as it is now: a game left open past midnight (UTC) plays the new day's board.
        board = replay::TodaysBoard();
        engine::Random::SetNextRunSeed(*replay::DailySeed(board));
    } else if (options.boardSeed && !options.playback) {
        engine::Random::SetNextRunSeed(*options.boardSeed);
    }
    if (options.playback) {
        replaying_ = true;
        replayTaps_ = std::move(options.playback->taps);
        engine::Random::SetNextRunSeed(options.playback->seed);
        board = options.playback->board;
        character = CharacterNamed(options.playback->character, profile, defaultCharacter);
        replayPlayable_ = character != nullptr;
        options.playback.reset();
    }
    // The run's own stream: from here on the board and every hazard draw only from its seed.
    record_ = replay::Replay{};
    record_.seed = engine::Random::BeginRun();
    record_.character = CharacterName(character);
    record_.board = board;

    if (!character) return;  // a scene without characters: nothing to play
    glm::vec3 at = positionSpawn ? positionSpawn->transform().position() : glm::vec3(0.0f);
    character_ = engine::Instantiate(*character, at, glm::quat(1, 0, 0, 0)).ref();
}

// Keeps the full idle allowance before the player counts idleTimer down. The board width goes in
// here because Awake replaces the whole record; with no board it keeps its default.
void GameManager::Start() {
    idleTimerOrigin_ = idleTimer;
    if (auto* board = BoardManager::instance.get()) record_.boardWidth = board->boardRow;
}

void GameManager::Update() {
    // Frames are the run's clock for its record: a paused frame moves nothing, so it does not count.
    if (!recordComplete_ && engine::Time::deltaTime() > 0.0f) ++runFrame_;
    // Works in every state: a quick way back to a fresh run (a watched run starts over).
    if (engine::Input::GetKeyDown(engine::KeyCode::Space)) {
        if (Watching::Current())
            Watching::Again();
        else
            StartCoroutine(Restart(1.0f));
    }
}

// The new state is stored before the event is raised, so a listener that asks GameState() sees it,
// and one that sets the same state again changes nothing.
void GameManager::SetGameState(hopper::GameState s) {
    if (s == gameState_) return;
    gameState_ = s;
    engine::EventLog::Emit("state", {{"state", GameStateName(s)}, {"score", score}, {"coin", coin}});
    OnGameStateChanged.Raise(s, score, coin);
}

void GameManager::StartGame() {
    SetGameState(hopper::GameState::Playing);
}

void GameManager::GameOver(std::string_view cause) {
    const bool ending = gameState_ != hopper::GameState::GameOver && !recordComplete_;
    if (ending) {
        record_.frames = runFrame_;
        record_.score = score;
        record_.cause = std::string(cause);
        recordComplete_ = true;
    }
    SetGameState(hopper::GameState::GameOver);
    // The run's coins and score are made safe from a power cut at the end of this frame.
    engine::PlayerPrefs::RequestSync();
    // Before the score report, which the score server's client sends the run with.
    if (ending) OnRunEnded.Raise(record_, replaying_);
    if (auto* services = GooglePlayManager::Instance.get()) services->ReportScore(score, "highscore");
    // A run someone watches is not theirs to pay for with an ad.
    if (!Watching::Current()) StartCoroutine(ShowAdsDelay(1.0f));
}

void GameManager::RecordSteer(const Steer& steer) {
    if (recordComplete_ || runFrame_ <= 0 || engine::Time::deltaTime() <= 0.0f) return;
    replay::Side side = replay::Side::Held;
    if (steer.overWidget) {
        side = replay::Side::Button;
    } else if (steer.touch.phase == engine::TouchPhase::Began) {
        const int half = engine::Screen::width() / 2;
        side = steer.touch.position.x < half   ? replay::Side::Left
               : steer.touch.position.x > half ? replay::Side::Right
                                               : replay::Side::Middle;
    }
    if (!record_.taps.empty()) {
        replay::Tap& last = record_.taps.back();
        const int next = last.frame + last.frames;
        if (next > runFrame_) return;  // this frame is recorded already
        const bool holds = side == replay::Side::Held && last.side != replay::Side::Button;
        const bool staysOnButton = side == replay::Side::Button && last.side == replay::Side::Button;
        if (next == runFrame_ && (holds || staysOnButton)) {
            ++last.frames;
            return;
        }
    }
    record_.taps.push_back({runFrame_, side, 1});
}

std::optional<Steer> GameManager::ReplayedSteer() {
    if (recordComplete_ || engine::Time::deltaTime() <= 0.0f) return std::nullopt;
    while (replayNext_ < replayTaps_.size() &&
           replayTaps_[replayNext_].frame + replayTaps_[replayNext_].frames <= runFrame_)
        ++replayNext_;
    if (replayNext_ >= replayTaps_.size() || replayTaps_[replayNext_].frame > runFrame_) return std::nullopt;
    const replay::Tap& tap = replayTaps_[replayNext_];
    const float w = static_cast<float>(engine::Screen::width()),
                h = static_cast<float>(engine::Screen::height());
    Steer s;
    s.touch.fingerId = 0;
    s.touch.position = {w / 4.0f, h / 2.0f};
    s.touch.phase = engine::TouchPhase::Stationary;
    s.overWidget = tap.side == replay::Side::Button;
    const bool down =
        tap.side == replay::Side::Left || tap.side == replay::Side::Right || tap.side == replay::Side::Middle;
    if (down && tap.frame == runFrame_) s.touch.phase = engine::TouchPhase::Began;
    if (tap.side == replay::Side::Right) s.touch.position.x = 3.0f * w / 4.0f;
    if (tap.side == replay::Side::Middle)
        s.touch.position.x = static_cast<float>(engine::Screen::width() / 2);
    RecordSteer(s);  // a played-back run records itself again, touch for touch
    return s;
}

void GameManager::SetScore() {
    score += 1;
    OnUpdateScore.Raise(score);
}

void GameManager::SetCoin() {
    // The profile is credited before the event is logged, so "total" already includes this coin.
    // Without a profile that field is left out.
    if (auto* profile = GlobalManager::Instance.get()) profile->AddCoin(1);
    coin += 1;
    nlohmann::json fields = {{"coin", coin}};
    if (auto* profile = GlobalManager::Instance.get()) fields["total"] = profile->Coins();
    engine::EventLog::Emit("coin", std::move(fields));
    OnUpdateCoin.Raise(coin);
}

void GameManager::RestartGame(float delay) {
    StartCoroutine(Restart(delay));
}

// Reloading the active scene replaces this run with a new one.
engine::Routine GameManager::Restart(float delay) {
    co_await engine::WaitForSeconds(delay);
    engine::SceneManager::LoadScene(engine::SceneManager::GetActiveSceneName());
}

engine::Routine GameManager::ShowAdsDelay(float delay) {
    co_await engine::WaitForSeconds(delay);
    // Looked up after the wait, so the manager that exists by then is used, if there is one.
    if (auto* ads = AdManager::Instance.get()) ads->ShowAd();
}

}  // namespace hopper
