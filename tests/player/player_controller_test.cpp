#include "player/player_controller.h"

#include "engine/animation.h"
#include "player/trap_target.h"
#include "tests/player/run_fixture.h"

namespace hopper::testing {
namespace {

const glm::vec3 kX(1, 0, 0), kZ(0, 0, 1);

// A trap that only counts how often the player's landing check set it off.
class FakeTrap : public engine::Behaviour<FakeTrap>, public TrapTarget {
public:
    int fired = 0;
    void OnTriggerTrap(PlayerController&) override { ++fired; }
};

using PlayerTest = RunFixture;

TEST_F(PlayerTest, FirstTapStartsTheRunAndHopsOneCell) {
    Board();
    Begin();
    int started = 0;
    auto h = PlayerController::PlayerStarted.Add([&] { ++started; });
    EXPECT_EQ(gm->GameState(), GameState::Prepare);

    Tap(kLeftX);
    EXPECT_EQ(gm->GameState(), GameState::Playing);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(player->isCameraMove);
    EXPECT_FALSE(player->isIdle);
    Frames(20);
    EXPECT_EQ(Pos(), glm::vec3(1, 0, 0));
    EXPECT_EQ(gm->score, 1);
    EXPECT_FALSE(player->isCameraMove);
    EXPECT_TRUE(player->isIdle);
    EXPECT_TRUE(player->currentGround);  // the landing check found the cell

    Hop(kRightX);
    EXPECT_EQ(Pos(), glm::vec3(1, 0, 1));
    EXPECT_EQ(gm->score, 2);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(Count("hop"), 2);
    PlayerController::PlayerStarted.Remove(h);
}

TEST_F(PlayerTest, HopTakesNineFramesAndClosesOneFrameAfterArriving) {
    Board();
    Begin();
    Tap(kLeftX);  // first step moves in the frame the hop starts
    EXPECT_NEAR(Pos().x, 1.0f / 9.0f, 1e-4f);
    Frames(7);
    EXPECT_NEAR(Pos().x, 8.0f / 9.0f, 1e-4f);
    Frames(1);
    EXPECT_EQ(Pos(), glm::vec3(1, 0, 0));
    EXPECT_EQ(gm->score, 0);
    Frames(1);
    EXPECT_EQ(gm->score, 1);
    EXPECT_TRUE(player->endMoving);
    Frames(1);  // the landing processing of the next free frame
    EXPECT_FALSE(player->endMoving);
    EXPECT_TRUE(player->canMove());
}

TEST_F(PlayerTest, TapsOverAWidgetAreIgnored) {
    Board();
    Begin();
    engine::EventSystem::SetQuery([](int pointer) { return pointer == 3; });  // finger 3 is on a button
    Tap(kLeftX, 3);
    Frames(20);
    EXPECT_EQ(gm->GameState(), GameState::Prepare);
    EXPECT_EQ(Pos(), glm::vec3(0.0f));
    Tap(kLeftX, 0);
    EXPECT_EQ(gm->GameState(), GameState::Playing);
}

TEST_F(PlayerTest, OnlyTheFirstTouchSteers) {
    Board();
    Begin();
    Input({{0, glm::vec2(kLeftX, 900), engine::TouchPhase::Began},
           {1, glm::vec2(kRightX, 900), engine::TouchPhase::Began}});
    Frames(1);
    NoTouch();
    Frames(20);
    EXPECT_EQ(Pos(), glm::vec3(1, 0, 0));
}

// The exact middle column keeps the aim and starts no hop, but the probe still looks ahead.
TEST_F(PlayerTest, TapOnTheMiddleColumnKeepsTheAimAndMayBump) {
    struct Case {
        bool rockAhead;
        int bumps;
    };
    for (Case c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.rockAhead);
        Fresh();
        Board();
        Begin();
        const glm::vec3 aim = player->movingDirection;
        if (c.rockAhead) Obstacle(static_cast<int>(aim.x), static_cast<int>(aim.z));
        Tap(kMiddleX);
        EXPECT_EQ(gm->GameState(), GameState::Playing);  // it still starts the run
        Frames(20);
        EXPECT_EQ(player->movingDirection, aim);
        EXPECT_EQ(Pos(), glm::vec3(0.0f));
        EXPECT_EQ(Count("bump"), c.bumps);
        EXPECT_EQ(gm->score, 0);
    }
}

TEST_F(PlayerTest, TapDuringAHopReaimsAndBumpsButNeverHopsTwice) {
    Board();
    Begin();
    Tap(kLeftX);
    Frames(1);       // mid-hop, a fifth of the way to (1, 0, 0)
    Obstacle(0, 1);  // a rock to the right of where the hop started
    Tap(kRightX);
    EXPECT_EQ(player->movingDirection, kZ);
    EXPECT_FALSE(player->currentGround);
    EXPECT_EQ(Count("bump"), 1);
    Frames(30);
    EXPECT_EQ(Pos(), glm::vec3(1, 0, 0));
    EXPECT_EQ(gm->score, 1);
    EXPECT_EQ(Count("hop"), 1);
}

// A finger left resting on the glass (the other thumb, or the one that just hopped) is not a tap:
// it neither steers, nor starts the run, nor holds back the landing of the last hop.
TEST_F(PlayerTest, ARestingFingerIsNotATap) {
    Board();
    Begin();
    Input({{0, glm::vec2(kRightX, 900), engine::TouchPhase::Stationary}});
    Frames(10);
    EXPECT_EQ(gm->GameState(), GameState::Prepare);

    Tap(kLeftX);
    Input({{0, glm::vec2(kLeftX, 900), engine::TouchPhase::Stationary}});  // the thumb stays down
    Frames(10);
    EXPECT_FALSE(player->endMoving);
    EXPECT_TRUE(player->currentGround);  // landed under the resting thumb
    // The other thumb taps while the first still rests: it comes second in the list, and it hops.
    Input({{0, glm::vec2(kLeftX, 900), engine::TouchPhase::Stationary},
           {1, glm::vec2(kRightX, 900), engine::TouchPhase::Began}});
    Frames(1);
    Input({{0, glm::vec2(kLeftX, 900), engine::TouchPhase::Stationary},
           {1, glm::vec2(kRightX, 900), engine::TouchPhase::Stationary}});
    Frames(20);
    EXPECT_EQ(Pos(), glm::vec3(1, 0, 1));
    EXPECT_EQ(gm->score, 2);
}

// Both thumbs in turn, each landing while the other is still down, at a few paces and holds.
TEST_F(PlayerTest, OverlappingTapsOfTwoThumbsAreAllAnswered) {
    struct Case {
        int every;  // frames from one thumb's tap to the other's
        int hold;   // frames each thumb stays down
    };
    for (Case c : {Case{12, 16}, Case{16, 24}, Case{20, 60}}) {
        SCOPED_TRACE(::testing::Message() << "every " << c.every << " hold " << c.hold);
        Fresh();
        Board(24);
        Begin();
        constexpr int kTaps = 22;
        std::vector<int> downAt(kTaps);
        for (int i = 0; i < kTaps; ++i) downAt[i] = i * c.every;
        for (int f = 0; f <= downAt.back() + c.hold + 20; ++f) {
            std::vector<engine::Touch> now;
            for (int i = 0; i < kTaps; ++i) {
                if (f < downAt[i] || f > downAt[i] + c.hold) continue;
                const auto phase = f == downAt[i]             ? engine::TouchPhase::Began
                                   : f == downAt[i] + c.hold ? engine::TouchPhase::Ended
                                                              : engine::TouchPhase::Stationary;
                now.push_back({i, glm::vec2(i % 2 ? kRightX : kLeftX, 900), phase});
            }
            Input(now);
            Frames(1);
        }
        EXPECT_EQ(Count("hop"), kTaps);
        EXPECT_EQ(Pos(), glm::vec3(kTaps / 2, 0, kTaps / 2));
    }
}

TEST_F(PlayerTest, ObstacleAheadBumpsInPlace) {
    Board();
    Begin();
    Obstacle(1, 0);
    Hop(kLeftX);
    EXPECT_EQ(Pos(), glm::vec3(0.0f));
    EXPECT_EQ(Count("bump"), 1);
    EXPECT_EQ(gm->score, 0);
    EXPECT_TRUE(player->isBlockedObstacle());
    Hop(kRightX);  // the way to the right is free
    EXPECT_EQ(Pos(), glm::vec3(0, 0, 1));
    EXPECT_FALSE(player->isBlockedObstacle());
}

TEST_F(PlayerTest, ThreeHopsAfterAnInverseTileAreInvertedTheFourthIsNot) {
    Board();
    Begin();
    Hop(kRightX);  // start the run: to (0, 0, 1)
    player->ActivateTrapInverse();
    Frames(1);
    EXPECT_TRUE(player->InverseMark->activeSelf());
    for (int i = 0; i < 3; ++i) Hop(kLeftX);  // left taps go right while inverted
    EXPECT_EQ(Pos(), glm::vec3(0, 0, 4));
    EXPECT_FALSE(player->isInverseActive);
    EXPECT_FALSE(player->InverseMark->activeSelf());
    Hop(kLeftX);
    EXPECT_EQ(Pos(), glm::vec3(1, 0, 4));
}

TEST_F(PlayerTest, ArmorHopsIntoAnObstacleAndPushesItLoose) {
    Board();
    Begin();
    Hop(kRightX);  // the run is on; standing at (0, 0, 1)
    engine::GameObject& rock = Obstacle(1, 1);
    auto* body = rock.GetComponent<engine::Rigidbody>();
    player->ActivateInvisibleMode();
    player->ActivateInvisibleMode();  // a second pickup while armored changes nothing
    EXPECT_TRUE(player->armor->activeSelf());
    EXPECT_EQ(Count("armor"), 1);
    Hop(kLeftX);
    EXPECT_EQ(Pos(), glm::vec3(1, 0, 1));  // into the rock's cell
    EXPECT_EQ(Count("bump"), 0);
    EXPECT_FALSE(body->isKinematic);  // the push at foot height knocked it loose
}

TEST_F(PlayerTest, TrapUnderAnArmoredPlayerFiresWhenTheArmorEnds) {
    Board();
    Begin();
    Hop(kRightX);
    engine::GameObject& tile = Cell(1, 1, "Trap", 0.001f);  // sits just above the plain cell there
    auto& trap = tile.AddComponent<FakeTrap>();
    gm->invincibleTime = 1.0f;  // well inside the idle allowance
    player->ActivateInvisibleMode();
    Hop(kLeftX);
    ASSERT_EQ(Pos(), glm::vec3(1, 0, 1));
    EXPECT_EQ(player->currentGround.get(), &tile);
    EXPECT_EQ(trap.fired, 0);  // armored: the landing ignores the trap
    int frames = 0;
    while (player->isInInvincibleMode && frames < 400) {
        Frames(1);
        ++frames;
    }
    EXPECT_LE(frames, 61);
    EXPECT_EQ(trap.fired, 1);  // at the very end of the armor
    EXPECT_FALSE(player->armor->activeSelf());
    Frames(1);
    EXPECT_EQ(trap.fired, 2);  // and once more by the landing processing that follows
}

TEST_F(PlayerTest, LastMomentsOfArmorBlockAHopTowardATree) {
    Board();
    Begin();
    Hop(kLeftX);  // figure faces +x, standing at (1, 0, 0)
    Obstacle(2, 0, /*loose=*/false);
    gm->invincibleTime = 0.5f;
    player->ActivateInvisibleMode();
    while (player->isInInvincibleMode) Frames(1);
    EXPECT_FALSE(player->canMove());
    // The landing processing that follows lets the player move again; the tree now bumps.
    Frames(1);
    EXPECT_TRUE(player->canMove());
    Hop(kLeftX);
    EXPECT_EQ(Count("bump"), 1);
    EXPECT_EQ(Pos(), glm::vec3(1, 0, 0));
}

TEST_F(PlayerTest, BumpsNeverResetTheIdleTimer) {
    Board();
    Begin();
    Hop(kRightX);  // to (0, 0, 1), Playing
    Obstacle(1, 1);
    const float before = gm->idleTimer;
    Hop(kLeftX);  // a bump: 21 frames pass
    EXPECT_EQ(Count("bump"), 1);
    EXPECT_LT(gm->idleTimer, before - 0.3f);
    Hop(kLeftX);
    Hop(kLeftX);
    EXPECT_LT(gm->idleTimer, 0.8f);
    // A real hop, by contrast, gives the whole allowance back at its tap.
    Tap(kRightX);
    EXPECT_NEAR(gm->idleTimer, 2.0f - 1.0f / 60.0f, 1e-4f);
    Frames(20);  // at (0, 0, 2)
    Obstacle(1, 2);
    Hop(kLeftX);
    Hop(kLeftX);
    Hop(kLeftX);
    Hop(kLeftX);
    Hop(kLeftX);  // 1.75 s of bumps and landing after it
    Frames(20);
    EXPECT_EQ(gm->GameState(), GameState::GameOver);
    EXPECT_EQ(Count("hop"), 2);
}

// Idle for the allowance: a road always brings the eagle; any other ground is a fair coin.
TEST_F(PlayerTest, IdleTimeoutOnARoadAlwaysBringsTheEagle) {
    for (int seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        Fresh();
        engine::Random::InitState(seed);
        Board();
        Cell(1, 0, "Road", 0.001f);
        Cell(0, 1, "Road", 0.001f);
        Begin();
        engine::Ref<engine::GameObject> body = player->gameObject().ref();
        Hop(kLeftX);
        ASSERT_TRUE(player->isWalkOnRoad);
        Frames(130);
        EXPECT_EQ(LastCause(), "eagle");
        EXPECT_FALSE(body);  // taken
    }
}

TEST_F(PlayerTest, IdleTimeoutElsewhereIsAFairDraw) {
    int ground = 0, eagle = 0;
    for (int seed = 1; seed <= 200; ++seed) {
        Fresh();
        engine::Random::InitState(seed);
        Board(3);
        Begin();
        Hop(kLeftX);
        engine::GameObject* under = player->currentGround.get();
        ASSERT_NE(under, nullptr);
        Frames(130);
        const std::string cause = LastCause();
        if (cause == "ground") {
            ++ground;
            EXPECT_LT(under->transform().position().y, -1.0f);  // the cell sinks with the player
        } else {
            EXPECT_EQ(cause, "eagle");
            ++eagle;
        }
    }
    EXPECT_GT(ground, 70);
    EXPECT_GT(eagle, 70);
}

TEST_F(PlayerTest, IdleTimeIsFrozenBeforeTheFirstTapWhilePausedAndAfterGameOver) {
    Board();
    Begin();
    Frames(300);  // before the first tap
    EXPECT_FLOAT_EQ(gm->idleTimer, 2.0f);
    EXPECT_EQ(gm->GameState(), GameState::Prepare);

    Hop(kLeftX);
    const float running = gm->idleTimer;
    engine::Time::SetTimeScale(0.0f);  // paused
    Frames(300);
    EXPECT_FLOAT_EQ(gm->idleTimer, running);
    EXPECT_EQ(gm->GameState(), GameState::Playing);
    engine::Time::SetTimeScale(1.0f);

    player->Die(false, 0.0f, DeathCause::Enemy);
    const float dead = gm->idleTimer;
    Frames(300);
    EXPECT_FLOAT_EQ(gm->idleTimer, dead);
    EXPECT_EQ(Count("die"), 1);
}

// Ground at most one unit below the feet holds the player; deeper ground, or none, is a fall.
TEST_F(PlayerTest, FallsWhenNoGroundLiesWithinOneUnit) {
    struct Case {
        bool ground;
        float top;
        bool falls;
    };
    for (Case c : {Case{true, 0.0f, false}, Case{true, -1.0f, false}, Case{true, -1.05f, true},
                   Case{false, 0, true}}) {
        SCOPED_TRACE(c.top);
        Fresh();
        Cell(0, 0);
        if (c.ground) Cell(1, 0, "SafeLand", c.top);
        Begin();
        Hop(kLeftX);
        EXPECT_EQ(gm->GameState() == GameState::GameOver, c.falls);
        EXPECT_EQ(LastCause(), c.falls ? "fall" : "");
        if (c.falls) {
            EXPECT_LT(Pos().y, -1.0f);  // sinking for ever
            EXPECT_EQ(gm->score, 1);    // the hop itself was completed
        }
    }
}

TEST_F(PlayerTest, DeathEndsTheRunAndStopsTheFrameStep) {
    Board();
    Begin();
    Hop(kLeftX);
    int died = 0;
    auto h = PlayerController::PlayerDied.Add([&] { ++died; });
    player->Die(false, 0.0f, DeathCause::Spike);
    player->Die(false, 0.0f, DeathCause::Spike);  // a second call repeats every step
    EXPECT_EQ(died, 2);
    EXPECT_EQ(Count("die"), 2);
    EXPECT_EQ(Count("state"), 2);  // Playing, GameOver
    Hop(kLeftX);
    EXPECT_EQ(Pos(), glm::vec3(1, 0, 0));  // no more hops
    PlayerController::PlayerDied.Remove(h);
}

}  // namespace
}  // namespace hopper::testing
