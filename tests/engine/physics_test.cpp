#include "engine/physics.h"

#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <random>

#include "engine/world.h"

using namespace engine;

namespace {

class Counter : public Behaviour<Counter> {
public:
    int enter = 0, stay = 0, exit = 0;
    void OnTriggerEnter(Collider&) override { ++enter; }
    void OnTriggerStay(Collider&) override { ++stay; }
    void OnTriggerExit(Collider&) override { ++exit; }
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { World::SetCurrent(&world); }
    GameObject& Box(const std::string& name, glm::vec3 pos, glm::vec3 size = glm::vec3(1),
                    bool trigger = false, glm::vec3 center = glm::vec3(0)) {
        GameObject& g = world.CreateGameObject(name);
        g.transform().SetPosition(pos);
        auto& c = g.AddComponent<BoxCollider>();
        c.size = size;
        c.center = center;
        c.isTrigger = trigger;
        return g;
    }
    World world;
};

TEST_F(PhysicsTest, RayFindsFirstHitSkipsTriggersAndStartInsideAndHonoursLength) {
    // Land cells with their top face at y = 0, one unit apart along +x.
    for (int x = 0; x < 6; ++x) Box("cell" + std::to_string(x), {x, 0, 0}, {1, 1, 1}, false, {0, -0.5f, 0});
    Box("ghost", {2, 0.5f, 0}, {1, 1, 1}, true);
    Box("wall", {3, 0.5f, 0}, {1, 1, 1});
    Box("self", {0, 0.5f, 0}, {0.8f, 0.9f, 0.8f});

    RaycastHit hit;
    // Straight down from 0.5 above a cell: its top face, half a unit away.
    ASSERT_TRUE(Physics::Raycast({1, 0.5f, 0}, {0, -1, 0}, hit, 1.5f));
    EXPECT_EQ(hit.gameObject().name(), "cell1");
    EXPECT_NEAR(hit.distance, 0.5f, 1e-5);
    // Along +x at y 0.5, starting inside "self": the trigger is skipped, the wall is hit.
    ASSERT_TRUE(Physics::Raycast({0, 0.5f, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.gameObject().name(), "wall");
    EXPECT_NEAR(hit.distance, 2.5f, 1e-5);
    EXPECT_FALSE(Physics::Raycast({0, 0.5f, 0}, {1, 0, 0}, hit, 2.4f)) << "beyond the maximum length";
    // A ray running in the cells' top plane grazes them: no hit.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 2.0f));
    // Nothing under a point off the strip.
    EXPECT_FALSE(Physics::Raycast({0, 0.5f, 5}, {0, -1, 0}, hit, 1.5f));
    // From a cell's top face straight up: leaving the cell is no hit (a catch ray from a trap on it).
    EXPECT_FALSE(Physics::Raycast({4, 0, 0}, {0, 1, 0}, hit, 1.0f));
    ASSERT_TRUE(Physics::Raycast({1, 0, 0}, {0, -1, 0}, hit, 1.0f)) << "from the face inward it is";
    EXPECT_EQ(hit.gameObject().name(), "cell1");
}

TEST_F(PhysicsTest, ARayMeetsABoxInItsReachWhateverStandsBefore) {
    BoxCollider& far = *Box("far", {3, 0.5f, 0}).GetComponent<BoxCollider>();
    Box("near", {1.5f, 0.5f, 0});
    BoxCollider& ghost = *Box("ghost", {0, 0.5f, 2}, glm::vec3(1), true).GetComponent<BoxCollider>();
    BoxCollider& off = *Box("off", {0, 0.5f, -2}).GetComponent<BoxCollider>();
    off.SetEnabled(false);
    const struct {
        BoxCollider* box;
        glm::vec3 from, ahead;
        float reach;
        bool meets;
    } cases[] = {
        {&far, {0, 0.5f, 0}, {1, 0, 0}, 3.0f, true},    // behind "near", which a cast answers with
        {&far, {0, 0.5f, 0}, {2, 0, 0}, 3.0f, true},    // the direction's length does not matter
        {&far, {0, 0.5f, 0}, {1, 0, 0}, 2.4f, false},   // short of it
        {&far, {0, 0.5f, 0}, {-1, 0, 0}, 9.0f, false},  // behind the ray
        {&far, {3, 0.5f, 0}, {1, 0, 0}, 9.0f, false},   // from inside
        {&far, {0, 0.5f, 0}, {0, 0, 0}, 9.0f, false},   // no direction
        {&ghost, {0, 0.5f, 0}, {0, 0, 1}, 9.0f, false}, // a trigger is never hit
        {&off, {0, 0.5f, 0}, {0, 0, -1}, 9.0f, false},  // nor a disabled box
    };
    for (const auto& c : cases)
        EXPECT_EQ(Physics::RayMeets(*c.box, c.from, c.ahead, c.reach), c.meets)
            << c.box->gameObject().name() << " reach " << c.reach;
    far.transform().SetPosition({0, 0.5f, 5});  // measured where it went
    EXPECT_TRUE(Physics::RayMeets(far, {0, 0.5f, 0}, {0, 0, 1}, 5.0f));
    EXPECT_FALSE(Physics::RayMeets(far, {0, 0.5f, 0}, {1, 0, 0}, 9.0f));
}

TEST_F(PhysicsTest, RaysFollowMovingAndRotatedColliders) {
    GameObject& g = Box("mover", {0, 0, 0});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit, 10)) << "where it stood before the move";
    g.transform().SetPosition({10, 0, 10});
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit, 10));
    ASSERT_TRUE(Physics::Raycast({10, 5, 10}, {0, -1, 0}, hit, 10));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5);
    // A long box turned 90 degrees about up now spans z, not x.
    GameObject& bar = Box("bar", {20, 0, 20}, {4, 1, 0.5f});
    bar.transform().SetRotation(rot::Euler(0, 90, 0));
    EXPECT_TRUE(Physics::Raycast({20, 5, 21.5f}, {0, -1, 0}, hit, 10));
    EXPECT_FALSE(Physics::Raycast({21.5f, 5, 20}, {0, -1, 0}, hit, 10));
}

// A box's bounds are its eight corners through world * translate(center) * scale(size), exactly: the
// contacts of a run hang on them.
TEST_F(PhysicsTest, BoundsAreExactlyTheCornersOfTheTurnedBox) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> any(-20.0f, 20.0f), unit(-1.0f, 1.0f);
    for (int trial = 0; trial < 300; ++trial) {
        GameObject& parent = world.CreateGameObject("parent");
        parent.transform().SetPosition({any(rng), any(rng), any(rng)});
        parent.transform().SetRotation(glm::normalize(glm::quat(unit(rng), unit(rng), unit(rng), unit(rng))));
        parent.transform().SetLocalScale({1.0f + unit(rng) * 0.5f, 1.0f, 2.0f});
        GameObject& g = world.CreateGameObject("box", &parent.transform());
        g.transform().SetLocalPosition({trial % 3 ? any(rng) : 0.0f, 0.5f, any(rng)});
        auto& box = g.AddComponent<BoxCollider>();
        box.center = {0.0f, trial % 2 ? -0.5f : any(rng), 0.25f};
        box.size = {0.7f, trial % 5 ? 1.55f : 0.0f, unit(rng) + 1.5f};
        const glm::mat4 m = g.transform().localToWorldMatrix() * glm::translate(glm::mat4(1.0f), box.center) *
                            glm::scale(glm::mat4(1.0f), box.size);
        glm::vec3 mn(std::numeric_limits<float>::max()), mx(-std::numeric_limits<float>::max());
        for (int i = 0; i < 8; ++i) {
            glm::vec3 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
            glm::vec3 w(m * glm::vec4(corner, 1.0f));
            mn = glm::min(mn, w);
            mx = glm::max(mx, w);
        }
        ASSERT_EQ(box.boundsMin(), mn) << trial;
        ASSERT_EQ(box.boundsMax(), mx) << trial;
    }
}

TEST_F(PhysicsTest, TriggerStayEveryStepOnlyWithARigidBody) {
    GameObject& relay = Box("relay", {0, 0, 0}, {1, 1, 1}, true);
    auto& counter = relay.AddComponent<Counter>();
    GameObject& visitor = Box("visitor", {0, 0.2f, 0}, {0.5f, 0.5f, 0.5f});
    for (int i = 0; i < 10; ++i) world.Frame(0.02);
    EXPECT_EQ(counter.enter + counter.stay, 0) << "no rigid body on either side";
    auto& rb = visitor.AddComponent<Rigidbody>();
    rb.isKinematic = true;
    for (int i = 0; i < 10; ++i) world.Frame(0.02);
    EXPECT_EQ(counter.enter, 1);
    EXPECT_EQ(counter.stay, 9);
    visitor.transform().SetPosition({5, 0, 5});
    world.Frame(0.02);
    EXPECT_EQ(counter.exit, 1);
    // Paused: no physics steps at all.
    visitor.transform().SetPosition({0, 0.2f, 0});
    world.time().timeScale = 0;
    for (int i = 0; i < 10; ++i) world.Frame(0.02);
    EXPECT_EQ(counter.enter, 1);
}

// Plain boxes that keep moving are measured again only when a ray asks: every ray still sees them
// where they are, however many steps they moved unseen.
TEST_F(PhysicsTest, ARayFindsAPlainBoxWhereverItMovedSinceTheLastRay) {
    GameObject& row = world.CreateGameObject("row");
    GameObject& cell = world.CreateGameObject("cell", &row.transform());
    cell.AddComponent<BoxCollider>().center = {0, -0.5f, 0};
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0.5f, 0}, {0, -1, 0}, hit, 1.5f));
    for (int f = 0; f < 30; ++f) {  // sinks with its row, unseen
        row.transform().Translate({0, -0.05f, 0});
        world.Frame(0.02);
    }
    ASSERT_TRUE(Physics::Raycast({0, 0.5f, 0}, {0, -1, 0}, hit, 3.0f));
    EXPECT_NEAR(hit.distance, 2.0f, 1e-5);
    row.transform().SetPosition({7, 0, 0});
    world.Frame(0.02);
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit, 10));
    ASSERT_TRUE(Physics::Raycast({7, 5, 0}, {0, -1, 0}, hit, 10));
    EXPECT_EQ(&hit.gameObject(), &cell);
}

class ContactLog : public Behaviour<ContactLog> {
public:
    std::vector<std::string>* log = nullptr;
    void OnTriggerEnter(Collider& o) override { log->push_back(name() + " enter " + o.name()); }
    void OnTriggerExit(Collider& o) override { log->push_back(name() + " exit " + o.name()); }
};

// Boxes that only went up or down are measured when a ray reaches their cells, others at the next
// ray: whatever moved how, and whatever was asked in between, a ray sees every box where it stands.
// Two fields: a small one, and a wide one whose boxes leap across hundreds of cells (the grid's table
// grows, and cells empty and come back all the time).
TEST_F(PhysicsTest, RaysSeeEveryBoxWhereItStandsHoweverItMoved) {
    for (const float field : {4.0f, 60.0f}) {
        SCOPED_TRACE(field);
        World world;
        World::SetCurrent(&world);
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> pick(0, 99);
        std::uniform_real_distribution<float> any(-field, field), small(0.3f, 1.2f);
        std::vector<Transform*> groups;
        std::vector<BoxCollider*> boxes;
        const int rows = field > 10.0f ? 30 : 6;
        for (int r = 0; r < rows; ++r) {
            Transform* parent = r < 2 ? nullptr : groups[static_cast<size_t>(pick(rng)) % groups.size()];
            GameObject& g = world.CreateGameObject("row" + std::to_string(r), parent);
            g.transform().SetLocalPosition({any(rng), any(rng) * (1.0f / field), any(rng)});
            groups.push_back(&g.transform());
            for (int b = 0; b < 4; ++b) {
                GameObject& cell = world.CreateGameObject("box", &g.transform());
                cell.transform().SetLocalPosition(
                    {any(rng) * (4.0f / field), any(rng) * (1.0f / field), any(rng) * (4.0f / field)});
                auto& box = cell.AddComponent<BoxCollider>();
                box.size = {small(rng), small(rng), small(rng)};
                boxes.push_back(&box);
            }
        }
        // The reference: each box from its transforms' plain values, no grid, nothing kept.
        auto bounds = [](const BoxCollider& b, glm::vec3& mn, glm::vec3& mx) {
            glm::vec3 at = b.center, scale(1.0f);
            for (const Transform* t = &b.transform(); t; t = t->parent()) {
                at = t->localPosition() + t->localScale() * at;
                scale *= t->localScale();
            }
            mn = at - 0.5f * b.size * scale;
            mx = at + 0.5f * b.size * scale;
        };
        for (int step = 0; step < 3000; ++step) {
            const int what = pick(rng);
            Transform& g = *groups[static_cast<size_t>(pick(rng)) % groups.size()];
            if (what < 40) {
                g.Translate({0.0f, any(rng) * (2.0f / field), 0.0f});  // sinks or rises
            } else if (what < 52) {
                g.SetLocalPosition(g.localPosition() + glm::vec3(any(rng) * 0.5f, 0.0f, any(rng) * 0.5f));
            } else if (what < 54) {
                g.SetLocalPosition({any(rng), g.localPosition().y, any(rng)});  // a leap
            } else if (what < 56) {
                g.SetLocalScale(glm::vec3(0.8f + 0.1f * small(rng)));
            } else if (what < 70) {
                world.Frame(0.02);
            } else {
                const glm::vec3 from(any(rng), 20.0f, any(rng));
                // Whether the ray meets each box, asked of boxes that may not be measured yet (before
                // the cast on some steps, after it on others): the same as where the box stands.
                auto meets = [&] {
                    for (BoxCollider* b : boxes) {
                        glm::vec3 mn, mx;
                        bounds(*b, mn, mx);
                        const float edge = std::min(std::min(from.x - mn.x, mx.x - from.x),
                                                    std::min(from.z - mn.z, mx.z - from.z));
                        const float d = from.y - mx.y;  // down to its top, within the reach of 60
                        if (std::abs(edge) < 1e-3f || std::abs(d) < 1e-3f || std::abs(d - 60.0f) < 1e-3f)
                            continue;  // on an edge, rounding decides
                        ASSERT_EQ(Physics::RayMeets(*b, from, {0, -1, 0}, 60.0f), edge > 0.0f && d > 0.0f && d <= 60.0f)
                            << step;
                    }
                };
                const bool before = pick(rng) < 50;
                if (before) meets();
                RaycastHit hit;
                const bool got = Physics::Raycast(from, {0, -1, 0}, hit, 60.0f);
                if (!before) meets();
                const BoxCollider* want = nullptr;
                float best = 1e9f;
                for (const BoxCollider* b : boxes) {
                    glm::vec3 mn, mx;
                    bounds(*b, mn, mx);
                    if (from.x < mn.x || from.x > mx.x || from.z < mn.z || from.z > mx.z) continue;
                    const float d = from.y - mx.y;  // rays start above every box's top, and reach 60 down
                    if (d > 0.0f && d <= 60.0f && d < best) best = d, want = b;
                }
                ASSERT_EQ(got, want != nullptr) << step;
                if (got) {
                    EXPECT_EQ(hit.collider, want) << step;
                    EXPECT_NEAR(hit.distance, best, 1e-3f) << step;
                }
            }
        }
    }
    World::SetCurrent(&this->world);
}

// A trigger on a sinking row stays in its cells and is measured when a search from a body reaches
// it: the contact comes on the very step the boxes meet, and ends when they part.
TEST_F(PhysicsTest, ATriggerThatOnlySinksTouchesABodyOnTheStepItReachesIt) {
    std::vector<std::string> log;
    GameObject& row = world.CreateGameObject("row");
    GameObject& coin = world.CreateGameObject("coin", &row.transform());
    coin.transform().SetLocalPosition({0, 3, 0});
    coin.AddComponent<BoxCollider>().isTrigger = true;
    coin.AddComponent<ContactLog>().log = &log;
    GameObject& block = world.CreateGameObject("block");
    block.AddComponent<BoxCollider>();
    block.AddComponent<Rigidbody>().isKinematic = true;
    world.Frame(0.02);
    int enteredAt = -1, leftAt = -1;
    for (int f = 1; f <= 20; ++f) {
        row.transform().Translate({0, -0.25f, 0});
        const size_t before = log.size();
        world.Frame(0.02);
        for (size_t i = before; i < log.size(); ++i) {
            if (log[i] == "coin enter block" && enteredAt < 0) enteredAt = f;
            if (log[i] == "coin exit block" && leftAt < 0) leftAt = f;
        }
    }
    EXPECT_EQ(enteredAt, 8) << "its bottom reaches the block's top at 0.5";
    EXPECT_EQ(leftAt, 17) << "its top passes the block's bottom at -0.5";
}

// A contact needs a trigger and a body. A box that was plain while it moved can gain either later,
// or lose its body, and a trigger with a body of its own touches plain boxes too.
TEST_F(PhysicsTest, ContactsFollowBoxesThatBecomeTriggersOrGainOrLoseABody) {
    using Step = std::function<void(World & w, GameObject & plain, GameObject & other)>;
    struct Case {
        const char* name;
        Step setUp;                      // before the plain box slides onto the other
        std::vector<std::string> slid;   // what the slide alone gives
        Step change;                     // then, once it lies there
        std::vector<std::string> after;  // what the next step adds
    };
    const auto trigger = [](GameObject& g) { g.GetComponent<BoxCollider>()->isTrigger = true; };
    // Bodies that stay put: nothing but the case's change may move a box.
    const Case cases[] = {
        {"the plain box becomes a trigger",
         [](World&, GameObject&, GameObject& o) { o.AddComponent<Rigidbody>().isKinematic = true; },
         {},
         [](World& w, GameObject& p, GameObject&) {
             p.GetComponent<BoxCollider>()->isTrigger = true;
             w.physics().MarkDirty(*p.GetComponent<BoxCollider>());
         },
         {"plain enter other", "other enter plain"}},
        {"a body comes to its parent",
         [&](World&, GameObject&, GameObject& o) { trigger(o); },
         {},
         [](World&, GameObject& p, GameObject&) {
             p.transform().parent()->gameObject().AddComponent<Rigidbody>().isKinematic = true;
         },
         {"other enter plain", "plain enter other"}},
        {"a body comes to it after a ray measured it",
         [&](World&, GameObject&, GameObject& o) { trigger(o); },
         {},
         [](World&, GameObject& p, GameObject&) {
             Physics::Raycast({0, 5, 0}, {0, -1, 0}, 10);
             p.AddComponent<Rigidbody>().isKinematic = true;
         },
         {"other enter plain", "plain enter other"}},
        {"its parent moves under a body",
         [&](World&, GameObject&, GameObject& o) { trigger(o); },
         {},
         [](World& w, GameObject& p, GameObject&) {
             GameObject& carrier = w.CreateGameObject("carrier");
             carrier.AddComponent<Rigidbody>().isKinematic = true;
             p.transform().parent()->SetParent(&carrier.transform());
         },
         {"other enter plain", "plain enter other"}},
        {"its body goes",
         [&](World&, GameObject& p, GameObject& o) {
             trigger(o);
             p.transform().parent()->gameObject().AddComponent<Rigidbody>().isKinematic = true;
         },
         {"other enter plain", "plain enter other"},
         [](World& w, GameObject& p, GameObject&) {
             w.Destroy(*p.transform().parent()->gameObject().GetComponent<Rigidbody>());
         },
         {"other exit plain", "plain exit other"}},
        {"a trigger with a body meets it",
         [&](World&, GameObject&, GameObject& o) {
             trigger(o);
             o.AddComponent<Rigidbody>().isKinematic = true;
         },
         {"other enter plain", "plain enter other"},
         [](World&, GameObject&, GameObject&) {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        World::SetCurrent(&w);
        std::vector<std::string> log;
        GameObject& holder = w.CreateGameObject("holder");
        GameObject& plain = w.CreateGameObject("plain", &holder.transform());
        plain.AddComponent<BoxCollider>();
        plain.AddComponent<ContactLog>().log = &log;
        plain.transform().SetPosition({5, 0, 0});
        GameObject& other = w.CreateGameObject("other");
        other.AddComponent<BoxCollider>();
        other.AddComponent<ContactLog>().log = &log;
        c.setUp(w, plain, other);
        w.Frame(0.02);
        for (int f = 0; f < 5; ++f) {  // slides onto the other box, measured by no ray
            holder.transform().Translate({-1, 0, 0});
            w.Frame(0.02);
        }
        EXPECT_EQ(log, c.slid);
        log.clear();
        c.change(w, plain, other);
        w.Frame(0.02);
        w.Frame(0.02);
        EXPECT_EQ(log, c.after);
        World::SetCurrent(&world);
    }
}

TEST_F(PhysicsTest, DynamicBodyFallsAndTurnsUnderForceAndTorque) {
    GameObject& g = Box("crate", {0, 0, 0});
    auto& rb = g.AddComponent<Rigidbody>();
    rb.isKinematic = true;
    for (int i = 0; i < 5; ++i) world.Frame(0.02);
    EXPECT_EQ(g.transform().position(), glm::vec3(0));
    rb.isKinematic = false;
    rb.AddForce(glm::vec3(1, 1, 0) * 100.0f);
    rb.AddTorque(glm::vec3(1, 0, 0) * 50.0f);
    for (int i = 0; i < 50; ++i) world.Frame(0.02);
    EXPECT_GT(g.transform().position().x, 1.0f);
    EXPECT_LT(g.transform().position().y, 0.0f);
    EXPECT_GT(glm::length(rb.angularVelocity), 1.0f);
}

}  // namespace
