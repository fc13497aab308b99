// What the board hands an enemy: an empty lane removes it before its first frame, a lane puts it on
// the lane's last cell.
#include "hazards/enemy.h"

#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/world.h"

namespace hopper {
namespace {

// Holds a bare world rather than the hazard fixture: no templates and no player, just an Enemy
// component on an empty object.
class EnemyTest : public ::testing::Test {
protected:
    void SetUp() override { engine::World::SetCurrent(&world); }
    // The lane goes in after AddComponent but before the test runs a frame, so the enemy's first
    // frame already finds it.
    Enemy& Spawn(std::vector<glm::vec3> path) {
        engine::GameObject& obj = world.CreateGameObject("Enemy");
        Enemy& e = obj.AddComponent<Enemy>();
        e.pathWalk = std::move(path);
        return e;
    }
    engine::World world;
};

TEST_F(EnemyTest, AnEmptyLaneRemovesTheEnemyBeforeItsFirstFrame) {
    // Keeps a ref instead of a reference because the object is expected to go; the ref then
    // converts to false, while a plain reference would dangle.
    auto obj = Spawn({}).gameObject().ref();
    world.Frame(1.0 / 60);
    EXPECT_FALSE(obj);
}

TEST_F(EnemyTest, ALaneStartsItsEnemyOnTheLastCell) {
    struct Case {
        std::vector<glm::vec3> path;
    };
    // The expected index is the path size minus one: 0 for the single cell, 2 for the lane of
    // three.
    for (const Case& c : {Case{{{4, 0, 1}}}, Case{{{4, 0, 1}, {5, 0, 1}, {5, 0, 2}}}}) {
        Enemy& e = Spawn(c.path);
        auto obj = e.gameObject().ref();
        world.Frame(1.0 / 60);
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->transform().position(), c.path.back());
        EXPECT_EQ(e.indexForMove, static_cast<int>(c.path.size()) - 1);
    }
}

TEST_F(EnemyTest, ALaneWithAGapIsReportedButKept) {
    engine::LogCapture log;
    // x jumps from 1 to 3 with no cell at 2, which is the gap. One log entry must report it, and
    // the object must still be there after the frame.
    auto obj = Spawn({{1, 0, 0}, {3, 0, 0}}).gameObject().ref();
    world.Frame(1.0 / 60);
    EXPECT_EQ(log.Count("REMOVE"), 1);
    EXPECT_TRUE(obj);
}

}  // namespace
}  // namespace hopper
