#include "flow/game_manager.h"

#include <chrono>
#include <tuple>
#include <vector>

#include "engine/clock.h"
#include "flow/run_options.h"
#include "services/google_play_manager.h"
#include "tests/player/run_fixture.h"

namespace hopper::testing {
namespace {

using GameManagerTest = RunFixture;

TEST_F(GameManagerTest, ClonesTheCharacterAtTheSpawnPointWhenCreated) {
    Begin(glm::vec3(3, 0, -3));
    EXPECT_EQ(GameManager::Instance.get(), gm);
    EXPECT_EQ(Pos(), glm::vec3(3, 0, -3));
    EXPECT_EQ(player->gameManager.get(), gm);
    EXPECT_TRUE(player->gameObject().CompareTag("Player"));
    EXPECT_EQ(gm->GameState(), GameState::Prepare);
}

TEST_F(GameManagerTest, StateEventsOnlyOnRealChanges) {
    Begin();
    std::vector<std::tuple<GameState, int, int>> seen;
    auto h = GameManager::OnGameStateChanged.Add(
        [&](GameState s, int score, int coin) { seen.emplace_back(s, score, coin); });
    gm->StartGame();
    gm->StartGame();  // already playing: no event
    gm->SetScore();
    gm->SetScore();
    gm->SetCoin();
    gm->GameOver();
    gm->GameOver();  // already over: no second state event
    GameManager::OnGameStateChanged.Remove(h);
    // Two SetScore calls and one SetCoin lie between the changes, so the second record must read 2
    // and 1. The repeated StartGame and GameOver add no record.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_tuple(GameState::Playing, 0, 0));
    EXPECT_EQ(seen[1], std::make_tuple(GameState::GameOver, 2, 1));
    EXPECT_EQ(Count("state"), 2);
}

// Each game over reports the score, the second one too.
TEST_F(GameManagerTest, EveryGameOverReportsTheScore) {
    world->BeginBuild();
    world->CreateGameObject("GooglePlayManager").AddComponent<GooglePlayManager>();
    world->EndBuild();
    Begin();
    gm->StartGame();
    gm->SetScore();
    gm->GameOver();
    gm->GameOver();
    ASSERT_EQ(Count("score_report"), 2);
    for (auto& e : events) {
        if (e["event"] == "score_report") {
            EXPECT_EQ(e["score"], 1);
        }
    }
}

// A run's end is one event carrying the whole record, raised before the score report that the
// score server's client sends the run with; a second game over of the same run raises nothing.
TEST_F(GameManagerTest, TheRunsEndIsOneEventWithItsRecordBeforeTheScoreReport) {
    world->BeginBuild();
    world->CreateGameObject("GooglePlayManager").AddComponent<GooglePlayManager>();
    world->EndBuild();
    Begin();
    struct Ended {
        replay::Replay record;
        bool playedBack;
        int reportsBefore;
    };
    std::vector<Ended> ended;
    auto h = GameManager::OnRunEnded.Add([&](const replay::Replay& run, bool playedBack) {
        ended.push_back({run, playedBack, Count("score_report")});
    });
    gm->StartGame();
    for (int i = 0; i < 3; ++i) world->Frame(1.0 / 60.0);
    gm->SetScore();
    gm->GameOver("drowned");
    gm->GameOver("hit");
    GameManager::OnRunEnded.Remove(h);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].reportsBefore, 0);
    EXPECT_FALSE(ended[0].playedBack);
    EXPECT_EQ(ended[0].record.score, 1);
    EXPECT_EQ(ended[0].record.cause, "drowned") << "the first end is the run's";
    EXPECT_EQ(ended[0].record.frames, gm->record().frames);
    EXPECT_GT(ended[0].record.frames, 0);
    EXPECT_EQ(Count("score_report"), 2);
}

TEST_F(GameManagerTest, ScoreAndCoinEventsCarryTheNewCounts) {
    Begin();
    std::vector<int> scores, coins;
    auto hs = GameManager::OnUpdateScore.Add([&](int s) { scores.push_back(s); });
    auto hc = GameManager::OnUpdateCoin.Add([&](int c) { coins.push_back(c); });
    gm->SetScore();
    gm->SetCoin();
    gm->SetScore();
    gm->SetCoin();
    GameManager::OnUpdateScore.Remove(hs);
    GameManager::OnUpdateCoin.Remove(hc);
    EXPECT_EQ(scores, (std::vector<int>{1, 2}));
    EXPECT_EQ(coins, (std::vector<int>{1, 2}));
    EXPECT_EQ(Count("coin"), 2);
}

TEST_F(GameManagerTest, IdleAllowanceSetInTheSceneBecomesTheResetValue) {
    // The value is set before the build closes and the first frame runs, so the manager takes 3.5
    // as its origin instead of its own default.
    world->BeginBuild();
    engine::GameObject& obj = world->CreateGameObject("GameManager");
    auto& manager = obj.AddComponent<GameManager>();
    manager.idleTimer = 3.5f;
    world->EndBuild();
    Frames(1);
    EXPECT_FLOAT_EQ(manager.idleTimerOrigin(), 3.5f);
}

// Space reloads the scene one second of game time later, in any state; a paused game waits.
TEST_F(GameManagerTest, SpaceReloadsTheSceneAfterOneSecondOfGameTime) {
    int loads = 0;
    world->RegisterScene(
        "Run", [](engine::World& w) { w.CreateGameObject("GameManager").AddComponent<GameManager>(); });
    // Added before the first load, so that load counts as 1 and the reload as 2.
    world->sceneLoaded.Add([&](const std::string&) { ++loads; });
    world->LoadSceneImmediate("Run");
    Frames(1);
    engine::InputFrame space;
    space.spaceDown = true;
    engine::Input::SetFrame(space);
    Frames(1);
    NoTouch();
    engine::Time::SetTimeScale(0.0f);
    Frames(120);
    EXPECT_EQ(loads, 1);
    engine::Time::SetTimeScale(1.0f);
    // 58 running frames fall short of the second and 3 more pass it, which leaves room for
    // rounding in the summed frame times.
    Frames(58);
    EXPECT_EQ(loads, 1);
    Frames(3);
    EXPECT_EQ(loads, 2);
    EXPECT_NE(GameManager::Instance.get(), nullptr);  // a fresh manager
}

// Today's board is the day the run starts on: a game left open over midnight (UTC) plays the new
// day's board next, and a board of one seed (a watched run's, played again) keeps its seed.
TEST_F(GameManagerTest, EachRunTakesItsBoardAsItStarts) {
    using namespace std::chrono;
    sys_time<milliseconds> now = sys_days{2026y / December / 24} + hours{23} + minutes{59} + seconds{59};
    struct Case {
        const char* what;
        milliseconds later;
        bool today;
        std::optional<uint64_t> seed;
        std::string board;
        uint64_t expectSeed;
    } cases[] = {
        {"just before midnight", milliseconds{0}, true, std::nullopt, "daily-2026-12-24",
         *replay::DailySeed("daily-2026-12-24")},
        {"just after", milliseconds{1500}, true, std::nullopt, "daily-2026-12-25",
         *replay::DailySeed("daily-2026-12-25")},
        {"one seed's board", milliseconds{0}, false, 99, "any", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        now += c.later;
        // The fresh game's clock and options.
        engine::Clock::SetUtcSourceForTests([&] { return now; });
        RunOptions& options = RunOptions::Get();
        options.todayChosen = c.today;
        options.boardSeed = c.seed;
        Begin();
        EXPECT_EQ(gm->record().board, c.board);
        EXPECT_EQ(gm->record().seed, c.expectSeed);
    }
    engine::Clock::SetUtcSourceForTests({});
}

}  // namespace
}  // namespace hopper::testing
