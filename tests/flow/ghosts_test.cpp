// Ghosts are earlier runs played again beside the player's: every frame a ghost stands where its
// replay put its player on that frame (played headless, the same run gives the same places), it sets
// off with the player, and only runs on this very board are raced.
#include "flow/ghosts.h"

#include <gtest/gtest.h>

#include <glm/gtx/string_cast.hpp>
#include <sstream>

#include "engine/input.h"
#include "engine/render.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "flow/run_options.h"
#include "player/player_controller.h"
#include "replay/replay.h"
#include "replay/simulation/game_setup.h"
#include "replay/simulation/simulation.h"
#include "tests/support/temp_dir.h"

namespace hopper {
namespace {

using replay::Replay;

constexpr int kW = 540, kH = 960;

Replay Fixture(const std::string& name) {
    auto r = replay::ReadReplayFile(std::string(HOPPER_FIXTURE_DIR) + "/replays/" + name + ".json");
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : Replay{};
}

std::string Show(const std::optional<glm::vec3>& p) {
    return p ? glm::to_string(*p) : "nowhere";
}

// The player's game in a data folder of its own, as the window sets it up.
class GhostRace : public ::testing::Test {
protected:
    void SetUp() override {
        // The game's world first: everything the set-up installs is its own.
        world_ = std::make_unique<engine::World>();
        std::ostringstream err;
        ASSERT_TRUE(replay::SetUpGame(dir_.str(), err)) << err.str();
        replay::SetUpWorld(*world_);
    }
    void TearDown() override {
        if (world_) world_->ApplicationQuit();
        world_.reset();
    }
    // One frame; `press` puts a finger down on the left or right half.
    void Frame(std::optional<bool> pressRight = {}) {
        engine::InputFrame f;
        f.screenWidth = kW;
        f.screenHeight = kH;
        if (pressRight) {
            const glm::vec2 at{*pressRight ? 3.0f * kW / 4.0f : kW / 4.0f, kH / 2.0f};
            f.touches.push_back({0, at, engine::TouchPhase::Began});
            f.pointerDown = f.pointerHeld = true;
            f.pointerPosition = at;
            lifted_ = false;
        } else if (!lifted_) {
            f.pointerUp = true;
            lifted_ = true;
        }
        engine::Input::SetFrame(f);
        world_->Frame(1.0 / 60.0);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    Ghosts* StartRun() {
        world_->LoadSceneImmediate("InGame");
        Frames(3);
        return engine::FindObjectOfType<Ghosts>();
    }

    testsupport::TempDir dir_;
    std::unique_ptr<engine::World> world_;
    bool lifted_ = true;
};

TEST_F(GhostRace, TheGhostIsWhereItsReplayPutItsPlayerEveryFrameFromThePlayersFirstHop) {
    // A run whose first touch closed a card (as every newcomer's first run does): no hop.
    Replay rival = Fixture("s10-pig");
    ASSERT_FALSE(rival.taps.empty());
    rival.taps.insert(rival.taps.begin(), replay::Tap{5, replay::Side::Button});
    // Where the replay puts its player after each run frame (0: after run frame 1), played headless.
    std::vector<std::optional<glm::vec3>> replayed;
    replay::PlayOptions o;
    o.stop = [&](int) {
        PlayerController* p = engine::FindObjectOfType<PlayerController>();
        replayed.push_back(p ? std::optional(p->transform().position()) : std::nullopt);
        return false;
    };
    ASSERT_TRUE(replay::PlayRun(rival, o).over);
    ASSERT_EQ(static_cast<int>(replayed.size()), rival.frames);

    // The board of the watched run, played again, with that run as its ghost.
    RunOptions& options = RunOptions::Get();
    options.boardSeed = rival.seed;
    options.boardRival = rival;
    options.boardRivalPlayer = "ANN";
    Ghosts* ghosts = StartRun();
    ASSERT_NE(ghosts, nullptr);
    ASSERT_EQ(ghosts->raced().size(), 1u);
    EXPECT_EQ(ghosts->raced()[0].choice.player, "ANN");
    const int first = FirstHop(rival);
    ASSERT_EQ(first, rival.taps[1].frame);
    // Till the player sets off, it waits where its run stood the frame before its first hop, see-through.
    auto drawn = [&] { return ghosts->DrawnAt(0); };
    EXPECT_EQ(Show(drawn()), Show(replayed[first - 2]));
    Frame(true);  // the first run's card goes; no run starts under it
    Frames(90);
    EXPECT_EQ(GameManager::Instance->GameState(), GameState::Prepare);
    EXPECT_EQ(Show(drawn()), Show(replayed[first - 2]));
    ASSERT_FALSE(ghosts->raced()[0].parts.empty());
    for (const auto& part : ghosts->raced()[0].parts) {
        auto* filter = part->GetComponent<engine::MeshFilter>();
        ASSERT_TRUE(filter && filter->mesh);
        for (const engine::VoxelBox& b : filter->mesh->boxes) EXPECT_LT(b.color.a, 0.5f) << filter->mesh->name;
    }

    // The player sets off and hops their own way; each frame that runs is a frame of the ghost's.
    int runFrames = 0;
    bool checked = false;
    for (int f = 0; f < rival.frames + Ghosts::kShownAfterEnd + 60; ++f) {
        Frame(f % 24 == 0 ? std::optional(f % 48 == 0) : std::nullopt);
        if (f == 0) ASSERT_NE(GameManager::Instance->GameState(), GameState::Prepare) << "the tap set the player off";
        // It sets off the frame after the player's first hop (the hop is taken after its Update).
        if (f > 0 && engine::Time::deltaTime() > 0.0f) ++runFrames;
        const GhostRun* run = ghosts->raced()[0].run.get();
        if (!run) break;
        const int at = first - 1 + runFrames;  // the ghost's run frame: it set off with the player
        // (a run's count stops at its end)
        ASSERT_EQ(run->runFrame(), std::min(at, rival.frames)) << "frame " << f;
        if (at > rival.frames) continue;  // its death show: the headless play stopped at its end
        ASSERT_EQ(Show(drawn()), Show(replayed[at - 1])) << "run frame " << at;
        checked = checked || at == rival.frames;
    }
    EXPECT_TRUE(checked) << "the ghost was followed to its end";
    EXPECT_EQ(ghosts->raced()[0].run, nullptr) << "gone a while after its end";
    EXPECT_FALSE(drawn().has_value());
}

TEST_F(GhostRace, OnlyTheBoardsOwnRunsAreRacedAndTheSettingTurnsThemOff) {
    const Replay rival = Fixture("s10-pig");
    RunOptions& options = RunOptions::Get();
    options.boardRival = rival;
    // A fresh board (PLAY): nothing was played on it.
    Ghosts* ghosts = StartRun();
    ASSERT_NE(ghosts, nullptr);
    EXPECT_TRUE(ghosts->raced().empty());
    // Its board, with the ghosts turned off.
    options.boardSeed = rival.seed;
    Ghosts::SetEnabled(false);
    EXPECT_TRUE(StartRun()->raced().empty());
    Ghosts::SetEnabled(true);
    EXPECT_EQ(StartRun()->raced().size(), 1u);
}

TEST(ChooseGhosts, RacesEachRunOfThisBoardOnceAndNothingElse) {
    Replay mine = Fixture("s10-pig");
    Replay other = Fixture("s1-cat");
    other.seed = mine.seed;  // the same board, another run
    auto with = [](Replay r, auto change) {
        change(r);
        return r;
    };
    struct Case {
        const char* what;
        GhostCandidates c;
        std::vector<GhostKind> raced;
    };
    auto leader = [](const Replay& r) { return GhostChoice{r, GhostKind::Leader, "ANN"}; };
    auto rival = [](const Replay& r) { return GhostChoice{r, GhostKind::Rival, "BOB"}; };
    const uint64_t seed = mine.seed;
    const Case cases[] = {
        {"all three", {seed, 7, mine, leader(other), rival(with(other, [](Replay& r) { r.taps.pop_back(); }))},
         {GhostKind::Yours, GhostKind::Leader, GhostKind::Rival}},
        {"the leader's run is the player's own", {seed, 7, mine, leader(mine), std::nullopt}, {GhostKind::Yours}},
        {"the rival is the leader", {seed, 7, std::nullopt, leader(other), rival(other)}, {GhostKind::Leader}},
        {"another board", {seed + 1, 7, mine, leader(other), rival(other)}, {}},
        {"another width", {seed, 9, mine, std::nullopt, std::nullopt}, {}},
        {"other rules", {seed, 7, with(mine, [](Replay& r) { r.gameVersion = "0.0.1"; }), std::nullopt, std::nullopt},
         {}},
        {"a run that never ended", {seed, 7, with(mine, [](Replay& r) { r.cause.clear(); }), std::nullopt,
                                    std::nullopt},
         {}},
        {"nothing", {seed, 7, std::nullopt, std::nullopt, std::nullopt}, {}},
    };
    for (const Case& c : cases) {
        std::vector<GhostKind> got;
        for (const GhostChoice& g : ChooseGhosts(c.c)) got.push_back(g.kind);
        EXPECT_EQ(got, c.raced) << c.what;
    }
}

}  // namespace
}  // namespace hopper
