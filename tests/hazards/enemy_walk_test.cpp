// Vehicles walking their lanes: the visit order, hiding and removal, the horn, and what a contact does.
#include <gtest/gtest.h>

#include "hazards/enemy.h"
#include "tests/hazards/hazard_fixture.h"

namespace hopper::testing {
namespace {

class EnemyWalkTest : public HazardFixture {
protected:
    // Clones a real vehicle template at the origin and sets its lane before EndBuild. The origin
    // is only a placeholder: the enemy takes its place from the lane, so a test chooses the start
    // through the last element of the path.
    Enemy& Vehicle(std::vector<glm::vec3> path, const char* tpl = content::kEnemyCar) {
        world->BeginBuild();
        engine::GameObject& obj =
            world->Instantiate(*content::Find(tpl), glm::vec3(0, 0, 0), glm::quat(1, 0, 0, 0));
        Enemy& e = *obj.GetComponent<Enemy>();
        e.pathWalk = std::move(path);
        world->EndBuild();
        return e;
    }
};

TEST_F(EnemyWalkTest, WalksTheLaneBackAndForthFromItsLastCell) {
    const std::vector<glm::vec3> p = {{0, 0, 5}, {1, 0, 5}, {1, 0, 6}, {2, 0, 6}};
    Enemy& e = Vehicle(p);
    // Indices into p in the order in which the vehicle stands on them.
    std::vector<int> visits;
    for (int f = 0; f < 510; ++f) {  // 8.5 s
        Frames(1);
        // A cell counts only when the vehicle is within 1e-4 of it, so points passed between cells
        // add nothing. Comparing with the last entry folds the many frames spent waiting on one
        // cell into a single visit.
        for (int i = 0; i < 4; ++i)
            if (glm::length(e.transform().position() - p[static_cast<size_t>(i)]) < 1e-4f &&
                (visits.empty() || visits.back() != i))
                visits.push_back(i);
    }
    // From index 3 it walks down to 0, turns, climbs to 3 and turns again. Neither end is listed
    // twice in a row, so a turn must not cost an extra stop that leaves the cell and returns.
    EXPECT_EQ(visits, (std::vector<int>{3, 2, 1, 0, 1, 2, 3, 2}));
    EXPECT_GE(e.GetComponent<engine::Animator>()->TriggerCount("Trigger"), 8) << "one trigger a step";
}

TEST_F(EnemyWalkTest, ASinglePointLaneStandsStill) {
    Enemy& e = Vehicle({{3, 0, 3}});
    // Three seconds is long enough for a vehicle with a second cell to have left, since the others
    // here set off after about one.
    Seconds(3.0f);
    EXPECT_EQ(e.transform().position(), glm::vec3(3, 0, 3));
    EXPECT_FALSE(e.activateHorn) << "it never walks, so it never honks";
}

TEST_F(EnemyWalkTest, HidesBehindTheCharacterAndGoesWhenTheLaneIsFarBehind) {
    // The lane's last cell is row 2; the enemy stands on row 1 most of the time.
    struct Case {
        int playerRow;
        bool visible, exists;
    };
    // A cell's row is x + z. For a player on row 4, the enemy on row 1 is three rows behind but
    // the lane's end on row 2 only two, so it is hidden and kept. On row 5 the lane's end is three
    // behind as well, and the enemy goes.
    for (const Case& c : {Case{3, true, true}, Case{4, false, true}, Case{5, false, false}}) {
        SCOPED_TRACE(c.playerRow);
        Fresh();
        Start(glm::vec3(c.playerRow, 0, 0));
        Enemy& e = Vehicle({{0, 0, 1}, {1, 0, 1}});
        auto obj = e.gameObject().ref();
        Seconds(1.5f);  // waits on (1,0,1), then heads for (0,0,1): row 1
        ASSERT_EQ(static_cast<bool>(obj), c.exists);
        // The reference e is dead once the enemy has been removed, so the checks below must not
        // run.
        if (!c.exists) continue;
        EXPECT_EQ(e.meshRenderer->enabled(), c.visible);
        EXPECT_NE(e.transform().position(), glm::vec3(1, 0, 1)) << "hidden, it still drives";
    }
}

TEST_F(EnemyWalkTest, HonksAtACharacterOnTheRoadRightAhead) {
    Sounds();
    for (int x = 0; x < 4; ++x) Put(content::kLandRoadLeft, x, 0);
    Start(glm::vec3(0, 0, 0));
    Hop(kLeftX);  // onto the road at (1,0,0): the landing check marks it
    ASSERT_TRUE(player->isWalkOnRoad);
    // The lane stops one cell short of the player at (1,0,0). The car can therefore face the
    // player closely enough to honk without touching, which is why no death is expected.
    Vehicle({{3, 0, 0}, {2, 0, 0}});  // waits on (2,0,0), drives to (3,0,0) and back facing -x
    Seconds(3.0f);
    EXPECT_GT(Played("hornCar"), 0);
    EXPECT_EQ(Deaths(), 0) << "not yet hit";
}

TEST_F(EnemyWalkTest, ContactKillsUnlessTheCharacterWearsArmor) {
    for (bool armored : {false, true}) {
        SCOPED_TRACE(armored ? "armored" : "plain");
        Fresh();
        for (int x = 0; x < 3; ++x) Put(content::kLandRoadLeft, x, 0);
        Start(glm::vec3(1, 0, 0));
        if (armored) Armor();
        // The last cell is (2,0,0), so the vehicle starts beside the player and has to cross
        // (1,0,0) to reach the other end.
        Enemy& e = Vehicle({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
        // The armored pass removes the vehicle, so its existence is read through a ref.
        auto obj = e.gameObject().ref();
        Seconds(2.5f);  // leaves (2,0,0) after a second and drives through the player's cell
        if (armored) {
            EXPECT_FALSE(obj) << "an armored character knocks the vehicle off";
            EXPECT_EQ(Deaths(), 0);
            EXPECT_NE(gm->GameState(), GameState::GameOver);
        } else {
            EXPECT_EQ(Deaths(), 1);
            EXPECT_EQ(LastCause(), "enemy");
            ASSERT_TRUE(Alive());
            // The player object outlives this death, unlike one on lava. Its collider is switched
            // off and the dying animation is triggered once, so further contact must not count as
            // a second death.
            EXPECT_FALSE(player->GetComponent<engine::BoxCollider>()->enabled());
            EXPECT_EQ(player->anim->TriggerCount("isDie"), 1);
        }
    }
}

}  // namespace
}  // namespace hopper::testing
