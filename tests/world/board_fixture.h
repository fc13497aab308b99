#pragma once
// A world with the real templates and one board manager on a hand-set preset and seed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/templates.h"
#include "content/world_content.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/run_options.h"
#include "world/board_manager.h"
#include "world/board_preset.h"

namespace hopper::testing {

// Every land kind and pickup weighted as given; the obstacle list holds both real obstacles.
inline BoardPreset Weights(float safe, float slippy, float enemy, float tree, float obstacle,
                           float coin = 0.0f, float armor = 0.0f, float bird = 0.0f) {
    BoardPreset p;
    p.safeLandPriority = safe;
    p.slippyLandActive = true;
    p.slippyLandPriority = slippy;
    p.enemyLandActive = true;
    p.enemyLandPriority = enemy;
    p.treePriority = tree;
    p.obstacleStaticPriority = obstacle;
    p.obstacles = {{1.0f, content::Find(content::kObstacleRock)},
                   {0.5f, content::Find(content::kObstacleCrate)}};
    p.coinPriority = coin;
    p.armorPriority = armor;
    p.birdPriority = bird;
    return p;
}

// The scene's board added to `world` (the current one) on this preset and seed; no frame yet, so
// its width and length can still be set.
inline BoardManager& AddBoardTo(engine::World& world, const BoardPreset& preset, uint64_t seed) {
    engine::Random::InitState(seed);
    SetDefaultBoardPreset(std::make_shared<BoardPreset>(preset));
    content::AddBoard(world);
    return *world.FindObjectOfType<BoardManager>();
}

// A board in a world of its own, for the tests that build one per seed or preset in turn. The
// world it was made from is current again once it goes.
class OwnBoard {
public:
    OwnBoard(const BoardPreset& preset, uint64_t seed) : back_(engine::World::Current()) {
        engine::World::SetCurrent(&world);
        board = &AddBoardTo(world, preset, seed);
    }
    ~OwnBoard() { engine::World::SetCurrent(back_); }
    OwnBoard(const OwnBoard&) = delete;
    OwnBoard& operator=(const OwnBoard&) = delete;

    // Lays out `length` rows past the start rows (the first frame).
    BoardManager& Start(int length) {
        board->boardLength = length;
        Frame();
        return *board;
    }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) world.Frame(1.0 / 60.0);
    }

    engine::World world;
    BoardManager* board = nullptr;

private:
    engine::World* back_;
};

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::World::SetCurrent(&world);
        std::string error;
        ASSERT_TRUE(content::BuildAllTemplates(&error)) << error;
        savedPreset = DefaultBoardPreset();
    }
    void TearDown() override { SetDefaultBoardPreset(savedPreset); }

    // The scene's board with this row width, initial length, preset and seed, set up by one frame.
    BoardManager& Board(int row, int length, const BoardPreset& preset, uint64_t seed) {
        BoardManager& b = AddBoardTo(world, preset, seed);
        b.boardRow = row;
        b.boardLength = length;
        Frame();
        return b;
    }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) world.Frame(1.0 / 60.0);
    }
    // h completed hops, one frame apart.
    void Hops(BoardManager& b, int h) {
        for (int i = 0; i < h; ++i) {
            b.DestroyAndSpawnNewLand();
            Frame();
        }
    }

    engine::World world;
    std::shared_ptr<const BoardPreset> savedPreset;
};

}  // namespace hopper::testing
