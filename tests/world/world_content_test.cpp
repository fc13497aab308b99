// The rays of the game against the real land, obstacle, tree, pickup and vehicle templates.
#include "content/world_content.h"

#include <gtest/gtest.h>

#include "content/templates.h"
#include "engine/animation.h"
#include "engine/physics.h"
#include "engine/world.h"
#include "hazards/enemy.h"

namespace hopper {
namespace {

using engine::Physics;
using engine::RaycastHit;

// Casts the game's landing, probe and push rays at objects made from the real templates and checks
// what they meet. Raycast takes no world argument, so the world last given to SetCurrent decides
// what a ray can hit. The fixture makes its own world current and builds the templates before each
// test. Tests that loop over cell templates with rays use a new local world per round, so earlier
// objects cannot get in the way. The two horizontal directions here are single steps to the
// neighbouring cell along x and z.
const glm::vec3 kDown(0, -1, 0), kLeft(1, 0, 0), kRight(0, 0, 1);

class WorldContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::World::SetCurrent(&world);
        std::string error;
        ASSERT_TRUE(content::BuildAllTemplates(&error)) << error;
    }
    // Places a template in the fixture's world without rotation; glm::quat takes w first, so (1,
    // 0, 0, 0) is the identity. The name must be in the template store, since the result of Find
    // is dereferenced directly.
    engine::GameObject& Put(const char* name, glm::vec3 at, engine::Transform* parent = nullptr) {
        return world.Instantiate(*content::Find(name), at, glm::quat(1, 0, 0, 0), parent);
    }
    engine::World world;
};

// Templates that fill a board cell by themselves. Pickups, birds and vehicles are left out because
// they are placed on top of such cells.
const char* const kCells[] = {content::kLandSafeA,      content::kLandSafeB,       content::kLandSafeC,
                              content::kLandSlippyLeft, content::kLandSlippyRight, content::kLandRoadLeft,
                              content::kLandRoadRight,  content::kTreePine,        content::kTreeRound,
                              content::kTreeBlock,      content::kObstacleRock,    content::kObstacleCrate};

// Decides by name prefix, so a new blocking template under another prefix would be expected to let
// the probe through.
bool Blocks(const char* name) {
    std::string n = name;
    return n.rfind("Tree", 0) == 0 || n.rfind("Obstacle", 0) == 0;
}

TEST_F(WorldContentTest, LandingRayFindsTheCellUnderEveryTemplateAndPickup) {
    for (const char* name : kCells) {
        SCOPED_TRACE(name);
        engine::World w;
        engine::World::SetCurrent(&w);
        engine::GameObject& cell =
            w.Instantiate(*content::Find(name), glm::vec3(3, 0, -2), glm::quat(1, 0, 0, 0));
        // A pickup and a bird on the cell, as the generator places them.
        w.Instantiate(*content::Find(content::kCoin), glm::vec3(3, 0, -2), glm::quat(1, 0, 0, 0),
                      &cell.transform());
        w.Instantiate(*content::Find(content::kBird), glm::vec3(3, 1, -2), glm::quat(1, 0, 0, 0),
                      &cell.transform());
        RaycastHit hit;
        // The ray runs from y = 0.5 down to y = -1. It has to ignore the coin and, on tree and
        // obstacle cells, the block that the probe test meets at this same height, and still
        // report the cell's root object.
        ASSERT_TRUE(Physics::Raycast(glm::vec3(3, 0.5f, -2), kDown, hit, 1.5f));
        EXPECT_EQ(&hit.gameObject(), &cell);
        EXPECT_FLOAT_EQ(hit.distance, 0.5f) << "the top face is at y = 0";
        std::string n = name;
        // Slippery, tree and obstacle cells all expect "Untagged" on the root. The "Obstacle" tag
        // sits on the blocking child, as the probe test shows.
        const char* tag = n.rfind("LandSafe", 0) == 0   ? "SafeLand"
                          : n.rfind("LandRoad", 0) == 0 ? "Road"
                                                        : "Untagged";
        EXPECT_EQ(hit.tag(), tag);
        // Ground more than one unit below the figure is no ground.
        if (!Blocks(name)) {
            // From 1.6 the ray ends at y = 0.1, just short of the ground. It also crosses the
            // bird's position at y = 1, which must not count as a hit. Blocking cells are skipped
            // because the ray could meet the block.
            EXPECT_FALSE(Physics::Raycast(glm::vec3(3, 1.6f, -2), kDown, 1.5f));
        }
        // The local world dies at the end of this round, so the current world is pointed back at
        // the fixture's before that.
        engine::World::SetCurrent(&world);
    }
}

// Tests clear the engine's template store between them; the names found afterwards must not
// point at the freed trees (that crashed later tests sharing one process).
TEST_F(WorldContentTest, AClearedTemplateStoreIsBuiltAgainByTheNextStartUp) {
    engine::Templates::Clear();
    ASSERT_EQ(engine::Templates::Count(), 0u);
    std::string error;
    // SetUp has already built the templates once, so this call has to notice the emptied store and
    // fill it again, not rely on having run before.
    ASSERT_TRUE(content::BuildAllTemplates(&error)) << error;
    EXPECT_GT(engine::Templates::Count(), 0u);
    for (const char* name : kCells) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Put(name, glm::vec3(0, 0, 0)).name(), name);
    }
}

TEST_F(WorldContentTest, ProbeAndPushRaysMeetWhatBlocksTheNextCell) {
    struct Ray {
        const char* what;
        float height, length;
    };
    // The heights tell the two rays apart: the probe passes half a unit above the ground, the push
    // runs level with the top face at y = 0. The push must meet an obstacle there, yet neither the
    // ground nor a tree.
    const Ray probe{"probe", 0.5f, 1.2f}, push{"push", 0.0f, 1.0f};
    for (const char* name : kCells) {
        for (glm::vec3 dir : {kLeft, kRight}) {
            SCOPED_TRACE(std::string(name) + (dir == kLeft ? " from the left" : " from the right"));
            engine::World w;
            engine::World::SetCurrent(&w);
            // The ray starts one step before the target. For kLeft that is from (4, 0, 5) to (5,
            // 0, 5), with plain safe land under the start.
            glm::vec3 target(5, 0, 5), from = target - dir;
            w.Instantiate(*content::Find(content::kLandSafeA), from, glm::quat(1, 0, 0, 0));
            engine::GameObject& cell = w.Instantiate(*content::Find(name), target, glm::quat(1, 0, 0, 0));
            w.Instantiate(*content::Find(content::kCoin), target, glm::quat(1, 0, 0, 0), &cell.transform());
            const bool obstacle = std::string(name).rfind("Obstacle", 0) == 0;
            for (const Ray& ray : {probe, push}) {
                SCOPED_TRACE(ray.what);
                RaycastHit hit;
                bool any = Physics::Raycast(from + glm::vec3(0, ray.height, 0), dir, hit, ray.length);
                // Trees block the probe but do not budge under the push; obstacles meet both.
                bool expected = ray.height > 0 ? Blocks(name) : obstacle;
                ASSERT_EQ(any, expected);
                if (!any) continue;
                EXPECT_EQ(hit.tag(), "Obstacle");
                // The block is a child of the cell, not the cell itself, which is what lets it be
                // knocked away while the ground stays.
                EXPECT_EQ(hit.transform().parent(), &cell.transform());
                if (obstacle) {
                    auto* body = hit.gameObject().GetComponent<engine::Rigidbody>();
                    ASSERT_NE(body, nullptr);
                    // Obstacles start out kinematic and hold their place until the flag is
                    // cleared, as the knock-off test does.
                    EXPECT_TRUE(body->isKinematic);
                }
            }
            // Two cells away the probe falls short.
            EXPECT_FALSE(Physics::Raycast(from - dir + glm::vec3(0, 0.5f, 0), dir, 1.2f));
            engine::World::SetCurrent(&world);
        }
    }
}

TEST_F(WorldContentTest, AnObstacleKnockedOffLeavesItsCellToLandOn) {
    engine::GameObject& cell = Put(content::kObstacleRock, glm::vec3(0, 0, 0));
    engine::GameObject& block = *cell.transform().Find("Obstacle")->gameObject().ref().get();
    auto* body = block.GetComponent<engine::Rigidbody>();
    // The flag is cleared before the force is added, since a kinematic body does not respond to
    // forces.
    body->isKinematic = false;
    body->AddForce((kLeft + glm::vec3(0, 1, 0)) * 100.0f);
    // Sixty frames of 1/60 make one simulated second, enough for the block to end up more than 1.5
    // units from the cell's centre.
    for (int i = 0; i < 60; ++i) world.Frame(1.0 / 60);
    EXPECT_GT(glm::length(block.transform().position()), 1.5f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(glm::vec3(0, 0.5f, 0), kDown, hit, 1.5f));
    EXPECT_EQ(&hit.gameObject(), &cell);
    // The same probe as in the test above: it starts one cell before the origin and reaches x =
    // 0.2, where the block stood before.
    EXPECT_FALSE(Physics::Raycast(glm::vec3(-1, 0.5f, 0), kLeft, 1.2f)) << "nothing blocks the cell any more";
}

TEST_F(WorldContentTest, PickupsAndVehiclesCarryTheVolumesTheirBehaviourNeeds) {
    for (const char* name : {content::kCoin, content::kArmor}) {
        // Pickups are inspected on the template itself, without placing an instance.
        engine::Prefab p = content::Find(name);
        engine::Transform* trigger = p->transform().Find("Trigger");
        ASSERT_NE(trigger, nullptr) << name;
        auto* box = trigger->gameObject().GetComponent<engine::BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isTrigger);
        // Centre minus half the height is the lower edge of the box. A centre at 0.25 with a
        // height of 0.5 gives 0, which still passes.
        EXPECT_GE(box->center.y - box->size.y / 2, 0.0f) << "the volume stands on the cell";
    }
    for (const char* name : {content::kEnemyCar, content::kEnemyTruck, content::kEnemyBus}) {
        SCOPED_TRACE(name);
        engine::GameObject& car = Put(name, glm::vec3(2, 0, 0));
        EXPECT_NE(car.GetComponent<Enemy>(), nullptr);
        EXPECT_NE(car.GetComponent<engine::Animator>(), nullptr);
        auto* box = car.GetComponent<engine::BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isTrigger);
        Enemy* e = car.GetComponent<Enemy>();
        EXPECT_TRUE(e->meshRenderer) << "the clone finds its own model";
        // Comparing addresses shows that the renderer reference leads to this instance's own Model
        // child and not to the one in the template it was copied from.
        EXPECT_EQ(&e->meshRenderer->gameObject(), &car.transform().Find("Model")->gameObject());
        // The ray covers x = 0 to 3 and so crosses the vehicle at x = 2. Vehicles from earlier
        // rounds are still there, and they must let it pass too.
        EXPECT_FALSE(Physics::Raycast(glm::vec3(0, 0.5f, 0), kLeft, 3.0f)) << "rays pass through the vehicle";
    }
    engine::Prefab bird = content::Find(content::kBird);
    auto* clip = bird->GetComponent<engine::Animation>();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->clip, "Fly");
}

}  // namespace
}  // namespace hopper
