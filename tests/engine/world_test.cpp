/*
 * Drives a World through its public calls, one fixed time step at a time, and checks what its
 * components, routines, references and matrices look like afterwards. Components record their
 * hooks in a trace that the fixture owns, so order is tested by comparing lists of strings; other
 * tests count constructor and destructor runs or note the frame in which something happened. The
 * fixture makes its world the current one before each test. Tests that build a further world make
 * that one current for as long as it is played, then set the current world again. The matrix tests
 * instead compute the expected value from the local parts and compare it with what the transform
 * returns.
 */
#include "engine/world.h"

#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/physics.h"

using namespace engine;

namespace {

// Points at the log of the running WorldTest and is null outside one, where trace() drops its
// text.
std::vector<std::string>* g_trace = nullptr;
void trace(const std::string& s) {
    if (g_trace) g_trace->push_back(s);
}

// Writes each hook call to the trace as "tag.Hook", so one list shows the order across several
// objects.
class Probe : public Behaviour<Probe> {
public:
    // Read anew at every call: hooks that ran before a test sets it are logged under "p".
    std::string tag = "p";
    int updates = 0;
    void Awake() override { trace(tag + ".Awake"); }
    void OnEnable() override { trace(tag + ".OnEnable"); }
    void OnDisable() override { trace(tag + ".OnDisable"); }
    void Start() override { trace(tag + ".Start"); }
    void Update() override {
        ++updates;
        trace(tag + ".Update");
    }
    void OnDestroy() override { trace(tag + ".OnDestroy"); }

    // Logs one tick per step and then "done" one frame after the last tick. Ticker(2) logs tick0
    // when started, tick1 in the next frame and done in the frame after that.
    Routine Ticker(int steps) {
        for (int i = 0; i < steps; ++i) {
            trace(tag + ".tick" + std::to_string(i));
            co_await NextFrame();
        }
        trace(tag + ".done");
    }
    Routine Waiter(float s) {
        trace(tag + ".wait");
        co_await WaitForSeconds(s);
        trace(tag + ".woke");
    }
};

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_trace = &log;
        World::SetCurrent(&world);
    }
    // The world is a member and is destroyed after this, so hooks run by its destruction leave no
    // trace.
    void TearDown() override { g_trace = nullptr; }
    // Steps of 1/60 s turn waits into frame counts: half a second is 30 frames.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(1.0 / 60.0);
    }
    // Gives the position of the first matching entry, or -1 if it was never logged, which is how
    // tests ask whether something has happened yet.
    int Index(const std::string& s) const {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == s) return static_cast<int>(i);
        return -1;
    }
    // Declared before the world, hence destroyed after it.
    std::vector<std::string> log;
    World world;
};

TEST_F(WorldTest, LifecycleOrderStartBeforeUpdateAndRoutinesAfterUpdates) {
    auto& a = world.CreateGameObject("a").AddComponent<Probe>();
    a.tag = "a";  // Awake already ran inside AddComponent with the default tag
    auto& b = world.CreateGameObject("b").AddComponent<Probe>();
    b.tag = "b";
    // Each component gets its Awake and OnEnable together before the next one is added; the two
    // kinds of hook are not grouped.
    EXPECT_EQ(log, (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.Awake", "p.OnEnable"}));
    log.clear();
    a.StartCoroutine(a.Ticker(2));  // first step at once
    EXPECT_EQ(log, (std::vector<std::string>{"a.tick0"}));
    log.clear();
    Frames(1);
    // One frame has three passes: the Starts, then the Updates, then the routines. The routine
    // belongs to a, yet its tick comes after b's Update.
    EXPECT_EQ(log, (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "b.Update", "a.tick1"}));
    log.clear();
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a.Update", "b.Update", "a.done"}));
    EXPECT_EQ(world.activeRoutineCount(), 0u);
}

TEST_F(WorldTest, BuildDefersAwakeUntilObjectsAreWired) {
    // Between BeginBuild and EndBuild, AddComponent holds back Awake and OnEnable, so fields set
    // after it are already in place when they run. The trace shows this by reading "wired" where
    // it would otherwise read "p".
    world.BeginBuild();
    auto& p = world.CreateGameObject("x").AddComponent<Probe>();
    p.tag = "wired";
    EXPECT_TRUE(log.empty());
    world.EndBuild();
    EXPECT_EQ(log, (std::vector<std::string>{"wired.Awake", "wired.OnEnable"}));
}

TEST_F(WorldTest, CloneRunsAwakeAndEnableInsideTheCallAndCopiesTheTree) {
    GameObject& tpl = Templates::Create("tpl");
    tpl.AddComponent<Probe>().tag = "clone";
    tpl.SetTag("Player");
    GameObject& child = Templates::Create("kid", &tpl);
    child.transform().SetLocalPosition({0, 1, 0});
    EXPECT_TRUE(log.empty()) << "templates never run";
    // The kid sits at (0,1,0) below the root. A turn of 90 degrees about the up axis leaves that
    // offset as it is, so its world position is (3,0,4) + (0,1,0) = (3,1,4).
    GameObject& c = world.Instantiate(tpl, {3, 0, 4}, rot::Euler(0, 90, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"clone.Awake", "clone.OnEnable"}));
    EXPECT_EQ(c.tag(), "Player");
    ASSERT_EQ(c.transform().childCount(), 1);
    glm::vec3 kid = c.transform().GetChild(0)->position();
    EXPECT_NEAR(kid.x, 3, 1e-5);
    EXPECT_NEAR(kid.y, 1, 1e-5);
    // The template carries the same tag, but the search gives back the clone.
    EXPECT_EQ(world.FindWithTag("Player"), &c);
    // Templates are made by static calls and not through the fixture's world, so they are dropped
    // here by hand.
    Templates::Clear();
}

TEST_F(WorldTest, ScaledWaitsFreezeWhileTimeScaleIsZero) {
    auto& p = world.CreateGameObject("w").AddComponent<Probe>();
    p.tag = "w";
    // Half a second of scaled time is 30 frames of 1/60 s. The first 10 count, the 600 at scale
    // zero add nothing, and 19 more make 29 (0.483 s), still too few. Two more make 31 (0.517 s),
    // which passes the mark with a frame to spare for rounding.
    p.StartCoroutine(p.Waiter(0.5f));
    Frames(10);
    world.time().timeScale = 0.0f;
    Frames(600);
    EXPECT_EQ(Index("w.woke"), -1);
    world.time().timeScale = 1.0f;
    Frames(19);
    EXPECT_EQ(Index("w.woke"), -1);
    Frames(2);
    EXPECT_NE(Index("w.woke"), -1);
}

TEST_F(WorldTest, DestroyAtEndOfFrameAndAfterDelayStopsRoutines) {
    GameObject& a = world.CreateGameObject("a");
    auto& pa = a.AddComponent<Probe>();
    pa.tag = "a";
    pa.StartCoroutine(pa.Ticker(100));
    // A Ref can be asked after the object has gone, which the plain reference a cannot.
    Ref<GameObject> ra = a.ref();
    world.Destroy(a);
    EXPECT_TRUE(ra) << "alive until the end of the frame";
    Frames(1);
    EXPECT_FALSE(ra);
    EXPECT_EQ(world.activeRoutineCount(), 0u);
    EXPECT_NE(Index("a.OnDestroy"), -1);
    EXPECT_EQ(world.Find("a"), nullptr);

    GameObject& b = world.CreateGameObject("b");
    Ref<GameObject> rb = b.ref();
    // The delay is 30 frames' worth: after 29 frames (0.483 s) the object must still be there,
    // after 31 (0.517 s) it must not.
    world.Destroy(b, 0.5f);
    Frames(29);
    EXPECT_TRUE(rb);
    Frames(2);
    EXPECT_FALSE(rb);
}

TEST_F(WorldTest, DeactivationStopsRoutinesAndDisables) {
    GameObject& a = world.CreateGameObject("a");
    auto& p = a.AddComponent<Probe>();
    p.tag = "a";
    p.StartCoroutine(p.Ticker(100));
    // Takes effect inside the call: OnDisable has run and the routine is gone before any frame is
    // played.
    a.SetActive(false);
    EXPECT_NE(Index("a.OnDisable"), -1);
    EXPECT_EQ(world.activeRoutineCount(), 0u);
    Frames(2);
    EXPECT_EQ(p.updates, 0);
    a.SetActive(true);
    Frames(1);
    // The first frame after reactivation already brings an Update. The component stayed on its
    // object all along, so p is still valid.
    EXPECT_EQ(p.updates, 1);
}

TEST_F(WorldTest, SceneLoadAtEndOfFrameKeepsSurvivors) {
    // Counts runs of the scene's builder: one for the immediate load and one for the load at the
    // end of the frame.
    int built = 0;
    world.RegisterScene("One", [&](World& w) {
        ++built;
        w.CreateGameObject("local");
    });
    ASSERT_TRUE(world.LoadSceneImmediate("One"));
    GameObject& keeper = world.CreateGameObject("keeper");
    world.DontDestroyOnLoad(keeper);
    // Held as a Ref because this object goes with the first load, while the second build makes
    // another one of the same name.
    Ref<GameObject> local = world.Find("local")->ref();
    EXPECT_TRUE(world.LoadScene("One"));
    EXPECT_TRUE(local) << "the load waits for the end of the frame";
    Frames(1);
    EXPECT_FALSE(local);
    EXPECT_EQ(built, 2);
    EXPECT_NE(world.Find("keeper"), nullptr);
    // This is the object of the second build; the first one's reference is already empty.
    EXPECT_NE(world.Find("local"), nullptr);
    // Has to exist before the failing call, since it is asked afterwards for the message that call
    // logged.
    LogCapture capture;
    EXPECT_FALSE(world.LoadScene("Nowhere"));
    EXPECT_TRUE(capture.Contains("Nowhere"));
}

TEST_F(WorldTest, RoutineStoppedFromInsideItselfEndsAtItsNextSuspension) {
    // Stops its own routine while that routine is running. The counter tells the outcomes apart: 1
    // if it ends at the suspension, 2 if it is resumed after it.
    class Self : public Behaviour<Self> {
    public:
        int after = 0;
        Routine Run() {
            StopAllCoroutines();
            ++after;  // still runs: the stop takes effect when the routine suspends
            co_await NextFrame();
            ++after;
        }
    };
    auto& s = world.CreateGameObject("s").AddComponent<Self>();
    s.StartCoroutine(s.Run());
    // More frames than the routine would need to resume, so a wrong resumption would show in the
    // counter.
    Frames(3);
    EXPECT_EQ(s.after, 1);
    EXPECT_EQ(world.activeRoutineCount(), 0u);
}

TEST_F(WorldTest, FindByNameTagAndType) {
    GameObject& a = world.CreateGameObject("row");
    GameObject& b = world.CreateGameObject("row");
    b.SetTag("Road");
    b.AddComponent<Probe>();
    // With two objects of one name, the one made first is found.
    EXPECT_EQ(world.Find("row"), &a);
    // Inactive objects are passed over, so the same search now falls through to b.
    a.SetActive(false);
    EXPECT_EQ(world.Find("row"), &b);
    EXPECT_EQ(world.FindWithTag("Road"), &b);
    EXPECT_EQ(world.FindObjectOfType<Probe>(), b.GetComponent<Probe>());
    b.SetName("other");
    // The first "row" is still inactive and the second has just been renamed, so neither answers
    // to the old name.
    EXPECT_EQ(world.Find("row"), nullptr);
    EXPECT_EQ(world.Find("other"), &b);
}

// What a going world's hooks ask of it: the objects gone before them are not found, by name or by tag,
// nor hit by a ray, and every reference to the world's objects reads as empty afterwards, also on
// another thread than the one the world lived on.
class LastLook : public Behaviour<LastLook> {
public:
    // Look() uses this without a check, so it must be set before the component is first disabled
    // or destroyed, and the vector must outlive the world.
    std::vector<std::string>* seen = nullptr;
    void OnDisable() override { Look(); }
    void OnDestroy() override { Look(); }
    void Look() {
        // Makes one entry of four parts: found by name, found by tag, listed by tag, hit by the
        // ray. The ray starts 5 above the origin and reaches 10 down, through the collider of an
        // object left at the origin. A "-" stands for each part that found nothing.
        seen->push_back(std::string(World::Current()->Find("row") ? "row" : "-") +
                        (World::Current()->FindWithTag("Road") ? " road" : " -") +
                        (World::Current()->FindGameObjectsWithTag("Road").empty() ? " -" : " roads") +
                        (Physics::Raycast({0.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f) ? " box" : " -"));
    }
};

// Uses no fixture, because the world has to go in the middle of the test and be looked at
// afterwards.
TEST(WorldGoing, ItsHooksFindNothingGoneAndItsReferencesOutliveIt) {
    std::vector<std::string> seen;
    Ref<GameObject> row, box;
    {
        // The inner block ends this world's life while the entries and the two references,
        // declared outside it, remain.
        World world;
        World::SetCurrent(&world);
        world.CreateGameObject("first").AddComponent<LastLook>().seen = &seen;
        GameObject& r = world.CreateGameObject("row");
        r.SetTag("Road");
        r.AddComponent<BoxCollider>();
        GameObject& child = world.CreateGameObject("kid", &r.transform());
        // Hanging the looker below the row puts its hooks in the midst of the row's own end,
        // between the loss of the collider and the loss of the name.
        child.AddComponent<LastLook>().seen = &seen;
        world.CreateGameObject("last").AddComponent<LastLook>().seen = &seen;
        row = r.ref();
        // Despite its name this refers to the child, so both a root and an object below it are
        // checked.
        box = child.ref();
        world.Frame(1.0 / 60.0);
        EXPECT_TRUE(row);
    }
    // The first sees everything (as it is disabled, and destroyed); the row's child is disabled after
    // the row's box was, and destroyed after the row; the last comes after all of it.
    EXPECT_EQ(seen, (std::vector<std::string>{"row road roads box", "row road roads box", "row road roads -",
                                              "- - - -", "- - - -", "- - - -"}));
    EXPECT_FALSE(row);
    EXPECT_FALSE(box);

#ifndef __EMSCRIPTEN__  // the browser build runs no threads
    // A world made, played and gone on a thread that ended; its references are dropped here.
    std::vector<Ref<GameObject>> kept;
    std::thread([&kept] {
        World world;
        World::SetCurrent(&world);
        // Every third object is kept by reference (1000 of them) and every second is destroyed, so
        // the kept ones include both destroyed and living objects. The last frame is played at i =
        // 2900, which leaves the 49 even ones from 2902 to 2998 still waiting for destruction when
        // the world goes.
        for (int i = 0; i < 3000; ++i) {
            GameObject& g = world.CreateGameObject("churn");
            g.AddComponent<BoxCollider>();
            if (i % 3 == 0) kept.push_back(g.ref());
            if (i % 2 == 0) Destroy(g);
            if (i % 100 == 0) world.Frame(1.0 / 60.0);
        }
        // Done while the world still exists; it goes at the end of the lambda, with no current
        // world set.
        World::SetCurrent(nullptr);
    }).join();
    // The join has finished, so nothing else touches the references while they are read and
    // dropped on this thread.
    for (const Ref<GameObject>& k : kept) EXPECT_FALSE(k);
    kept.clear();
#endif
    // Leaves no world of this test behind as the current one.
    World::SetCurrent(nullptr);
}

TEST_F(WorldTest, ReparentKeepingOrNotKeepingWorldPlacement) {
    GameObject& parent = world.CreateGameObject("parent");
    parent.transform().SetPosition({10, 0, 0});
    parent.transform().SetRotation(rot::Euler(0, 90, 0));
    GameObject& a = world.CreateGameObject("a");
    a.transform().SetPosition({1, 2, 3});
    // With true, the local placement is worked out anew so that the object stays at (1,2,3) in the
    // world.
    a.transform().SetParent(&parent.transform(), true);
    glm::vec3 p = a.transform().position();
    EXPECT_NEAR(p.x, 1, 1e-4);
    EXPECT_NEAR(p.z, 3, 1e-4);
    GameObject& b = world.CreateGameObject("b");
    b.transform().SetLocalPosition({0, 0, 1});
    // With false, the local placement is kept and read in the new parent's space: (0,0,1) turned
    // becomes (1,0,0), and with the parent at (10,0,0) that gives (11,0,0).
    b.transform().SetParent(&parent.transform(), false);
    p = b.transform().position();  // (0,0,1) turned 90 degrees about up is +x
    EXPECT_NEAR(p.x, 11, 1e-4);
    EXPECT_NEAR(p.z, 0, 1e-4);
    // Euler angles must come back in the form they were given: 225 has to return as 225, not as
    // the equal turn of -135.
    glm::vec3 e = rot::ToEuler(rot::Euler(45, 225, 30));
    EXPECT_NEAR(e.x, 45, 1e-3);
    EXPECT_NEAR(e.y, 225, 1e-3);
    EXPECT_NEAR(e.z, 30, 1e-3);
}

// The world matrix is made without general products; it must be exactly what the products give, or
// a run's floats (and so its replay) would drift from the recorded ones.
TEST_F(WorldTest, WorldMatricesAndTheirInversesAreExactlyTheProductsOfTheParts) {
    // The fixed seed repeats the same trials on every run with the same standard library, so a
    // failing trial can be played again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> any(-40.0f, 40.0f), unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> pick(0, 5);
    const float grid[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f};  // the values the game's boxes are made of
    // About one value in three comes from the grid, which brings in exact zeros, negative zeros
    // and ones that a uniform draw would hardly ever give.
    auto value = [&] { return pick(rng) < 2 ? grid[pick(rng)] : any(rng); };
    for (int trial = 0; trial < 200; ++trial) {
        World w;
        World::SetCurrent(&w);
        Transform* parent = nullptr;
        // Holds the expected world matrix of the current depth and is carried down the chain from
        // parent to child.
        glm::mat4 want(1.0f);
        for (int depth = 0; depth < 4; ++depth) {
            GameObject& g = w.CreateGameObject("g", parent);
            const glm::vec3 p(value(), value(), value());
            // In one draw out of six, 1 is added to w before normalizing, which pulls the rotation
            // towards none at all.
            const glm::quat q = glm::normalize(glm::quat(unit(rng), unit(rng), unit(rng), unit(rng)) +
                                               glm::quat(pick(rng) == 0 ? 1.0f : 0.0f, 0, 0, 0));
            // An x of zero makes the matrix singular, and the negated z brings in mirrored axes.
            // The offset on y keeps a grid zero from flattening that axis as well.
            const glm::vec3 sc(pick(rng) == 0 ? 0.0f : value(), value() + 0.25f, -value());
            g.transform().SetLocalPosition(p);
            g.transform().SetLocalRotation(q);
            g.transform().SetLocalScale(sc);
            // Takes the rotation back from the transform, so the expected product uses exactly the
            // quaternion that is stored there.
            const glm::mat4 local = glm::translate(glm::mat4(1.0f), p) *
                                    glm::mat4_cast(g.transform().localRotation()) *
                                    glm::scale(glm::mat4(1.0f), sc);
            // A root takes its local matrix as it is. Multiplying by the identity would add +0 to
            // a -0 and lose the sign that is compared below.
            want = parent ? want * local : local;
            const glm::mat4& got = g.transform().localToWorldMatrix();
            // Exact equality, with no tolerance; it does take 0 and -0 as equal.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    ASSERT_EQ(got[c][r], want[c][r]) << trial << " " << depth << " " << c << r;
            // The last column of a glm matrix is the translation. Its signs are compared
            // separately because equality cannot tell the two zeros apart.
            for (int r = 0; r < 4; ++r)  // where the object is: bit for bit, a zero's sign too
                ASSERT_EQ(std::signbit(got[3][r]), std::signbit(want[3][r])) << trial << " " << depth;
            // A determinant of zero means there is no inverse to compare with.
            if (glm::determinant(want) != 0.0f) {
                const glm::mat4 inv = glm::inverse(want);
                const glm::mat4& gotInv = g.transform().worldToLocalMatrix();
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 4; ++r) ASSERT_EQ(gotInv[c][r], inv[c][r]) << trial << " " << depth;
            }
            parent = &g.transform();
        }
        // Moving an ancestor refreshes the kept inverse below it.
        Transform& top = *parent;
        // The transform called top is the deepest of the chain, the last one made. The loop climbs
        // from it to the root, so that the move happens three levels above the matrix being
        // checked.
        Transform* root = &top;
        while (root->parent()) root = root->parent();
        // If the chain can be inverted, the inverse of the deepest transform was already read in
        // the loop above, so a kept copy would now be stale.
        root->SetLocalPosition(root->localPosition() + glm::vec3(1, 2, 3));
        const glm::mat4 moved = glm::inverse(top.localToWorldMatrix());
        if (glm::determinant(top.localToWorldMatrix()) != 0.0f)
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) ASSERT_EQ(top.worldToLocalMatrix()[c][r], moved[c][r]);
        // Makes the fixture's world current again before w goes at the end of the trial.
        World::SetCurrent(&world);
    }
}

// Marks spread lazily (a dirty subtree is not walked again, a change of height is told as such): a
// matrix read at any time is still that of the transform as it stands.
TEST_F(WorldTest, EveryMatrixFollowsEveryMoveWhateverWasReadInBetween) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_real_distribution<float> any(-3.0f, 3.0f);
    std::vector<Transform*> ts;
    for (int i = 0; i < 24; ++i) {
        // A parent is picked among the transforms made so far, which gives a random tree without
        // cycles. The first has none to pick from, and the modulo would divide by zero.
        Transform* parent = i == 0 ? nullptr : ts[static_cast<size_t>(pick(rng)) % ts.size()];
        ts.push_back(&world.CreateGameObject("t" + std::to_string(i), parent).transform());
    }
    // Computes the matrix from the local parts alone, from the root down, and reads no world
    // matrix, so it cannot share a stale value with the code under test.
    auto reference = [](const Transform& t) {
        glm::mat4 m(1.0f);
        std::vector<const Transform*> chain;
        for (const Transform* p = &t; p; p = p->parent()) chain.push_back(p);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            m = m * glm::translate(glm::mat4(1.0f), (*it)->localPosition()) *
                glm::mat4_cast((*it)->localRotation()) * glm::scale(glm::mat4(1.0f), (*it)->localScale());
        return m;
    };
    for (int step = 0; step < 4000; ++step) {
        Transform& t = *ts[static_cast<size_t>(pick(rng)) % ts.size()];
        // Of 100 draws, 35 move vertically, 15 sideways, 8 rotate, 4 scale, 4 use Translate and 34
        // read. Only the transform picked is read, so moves pile up unread elsewhere in the tree.
        const int what = pick(rng);
        if (what < 35) {  // up or down only
            t.SetLocalPosition(t.localPosition() + glm::vec3(0.0f, any(rng), 0.0f));
        } else if (what < 50) {
            t.SetLocalPosition(t.localPosition() + glm::vec3(any(rng), 0.0f, any(rng)));
        } else if (what < 58) {
            // The yaw lies within 90 degrees either way. In about three turns of ten there is a
            // tilt of up to 30 degrees too, after which a child's vertical move is no longer
            // vertical in the world.
            t.SetLocalRotation(rot::Euler(0.0f, any(rng) * 30.0f, pick(rng) < 30 ? any(rng) * 10.0f : 0.0f));
        } else if (what < 62) {
            // A uniform factor from 0.7 to 1.3, so no scale ever reaches zero.
            t.SetLocalScale(glm::vec3(1.0f + 0.1f * any(rng)));
        } else if (what < 66) {
            t.Translate(glm::vec3(0.0f, any(rng), 0.0f));
        } else {
            const glm::mat4 want = reference(t);
            const glm::mat4& got = t.localToWorldMatrix();
            // Compared with a tolerance, unlike the exact test above.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    ASSERT_NEAR(got[c][r], want[c][r], 1e-3f) << step << " " << c << r;
        }
    }
}

TEST_F(WorldTest, ChildrenKeepTheirOrderWhateverLeavesAndHowever) {
    struct Case {
        const char* name;
        // Indices into the eight children, by the way each one leaves: Destroy, DestroyImmediate
        // or SetParent.
        std::vector<int> destroyAtEnd, destroyNow, moveAway;
    };
    const Case cases[] = {
        {"nobody leaves", {}, {}, {}},
        {"first and last, at the end of the frame", {0, 7}, {}, {}},
        {"every other one", {0, 2, 4, 6}, {}, {}},
        {"all of them", {0, 1, 2, 3, 4, 5, 6, 7}, {}, {}},
        {"later, at once and moved, mixed", {1, 5}, {2, 6}, {3}},
        {"moved to another parent only", {}, {}, {0, 4, 7}},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure inside the loop.
        SCOPED_TRACE(c.name);
        GameObject& parent = world.CreateGameObject("parent");
        GameObject& other = world.CreateGameObject("other");
        std::vector<GameObject*> kids;
        for (int i = 0; i < 8; ++i)
            kids.push_back(&world.CreateGameObject("c" + std::to_string(i), &parent.transform()));
        auto names = [](const Transform& t) {
            std::vector<std::string> out;
            for (Transform* ch : t.children()) out.push_back(ch->gameObject().name());
            return out;
        };
        // The expected list: c0 to c7 in order, less the ones that left.
        auto without = [](const std::set<int>& gone) {
            std::vector<std::string> out;
            for (int i = 0; i < 8; ++i)
                if (!gone.count(i)) out.push_back("c" + std::to_string(i));
            return out;
        };
        // Two sets, because the list is checked twice. In the mixed case 2, 6 and 3 leave at once,
        // so c0 c1 c4 c5 c7 remain; after the frame 1 and 5 are gone too, leaving c0 c4 c7.
        std::set<int> leftAtOnce, leftByTheEnd;
        for (int i : c.destroyAtEnd) {
            world.Destroy(*kids[i]);
            leftByTheEnd.insert(i);
        }
        for (int i : c.destroyNow) {
            world.DestroyImmediate(*kids[i]);
            leftAtOnce.insert(i);
        }
        for (int i : c.moveAway) {
            kids[i]->transform().SetParent(&other.transform());
            leftAtOnce.insert(i);
        }
        EXPECT_EQ(names(parent.transform()), without(leftAtOnce)) << "immediate leavers are gone at once";
        // Those that left at once are still gone at the end of the frame, so they count in the
        // second check as well.
        leftByTheEnd.insert(leftAtOnce.begin(), leftAtOnce.end());
        Frames(1);
        EXPECT_EQ(names(parent.transform()), without(leftByTheEnd));
        ASSERT_EQ(parent.transform().childCount(), static_cast<int>(8 - leftByTheEnd.size()));
        // Each child's own idea of its place must agree with the list after the gaps have closed.
        for (int k = 0; k < parent.transform().childCount(); ++k)
            EXPECT_EQ(parent.transform().GetChild(k)->GetSiblingIndex(), k);
        GameObject& late = world.CreateGameObject("late", &parent.transform());
        EXPECT_EQ(late.transform().GetSiblingIndex(), parent.transform().childCount() - 1)
            << "a newcomer goes last";
        // Children moved to the other parent line up there in the order in which they were moved.
        std::vector<std::string> moved;
        for (int i : c.moveAway) moved.push_back("c" + std::to_string(i));
        EXPECT_EQ(names(other.transform()), moved);
        // All cases share the fixture's world, so each one clears away its two parents and what
        // hangs below them.
        world.DestroyImmediate(parent);
        world.DestroyImmediate(other);
        Frames(1);
    }
}

TEST_F(WorldTest, ALongChurnOfChildrenLeavesTheParentWithItsLiveOnes) {
    GameObject& parent = world.CreateGameObject("parent");
    std::vector<Ref<GameObject>> live;
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 10; ++i)
            live.push_back(
                world.CreateGameObject("k" + std::to_string(round * 10 + i), &parent.transform()).ref());
        // The ten newest references are the last in the vector, so size - 10 + i names the first
        // nine of this round. Older entries stay in place, most of them empty by now.
        for (int i = 0; i < 9; ++i)
            world.Destroy(*live[live.size() - 10 + i]);  // all but the last of the ten
        Frames(1);
    }
    const auto& kids = parent.transform().children();
    ASSERT_EQ(kids.size(), 200u);
    for (int r = 0; r < 200; ++r) {
        // Round r made k(10r) to k(10r+9) and spared the last, so the survivors are k9, k19 and so
        // on up to k1999.
        EXPECT_EQ(kids[r]->gameObject().name(), "k" + std::to_string(r * 10 + 9));
        EXPECT_EQ(kids[r]->GetSiblingIndex(), r);
    }
}

// The number of Counted instances whose destructor has not run. It tells a destroyed object whose
// memory is still held from one that has been freed.
int g_counted = 0;
class Counted : public Behaviour<Counted> {
public:
    Counted() { ++g_counted; }
    // The default copy constructor would not count, while the destructor always subtracts, so
    // copies would drive the number too low.
    Counted(const Counted& o) : Behaviour(o) { ++g_counted; }
    ~Counted() override { --g_counted; }
};

// Makes and destroys a crowd in its Start, frees it there, and destroys two objects made before it.
class Churner : public Behaviour<Churner> {
public:
    // Either may be empty; Start then skips it, as when this class is used for component lookups
    // only.
    Ref<GameObject> started, sleeping;
    bool freed = false;
    // Stays -1 if Start never ran, which a count of 0 could not show.
    int countedAfterFree = -1;
    void Start() override {
        World& w = *World::Current();
        for (int i = 0; i < 50; ++i) {
            GameObject& o = w.CreateGameObject("spark");
            o.AddComponent<Counted>();
            o.AddComponent<Probe>().tag = "spark";
            // Each spark goes before its own Start is due, so "spark.Start" must never appear in
            // the trace.
            w.DestroyImmediate(o);
        }
        // Made during the walk over pending Starts, it joins the end of that walk and starts in
        // the same frame, after b.
        w.CreateGameObject("kept").AddComponent<Probe>().tag = "kept";
        if (started) w.DestroyImmediate(*started);    // its Start has run: behind the walk
        if (sleeping) w.DestroyImmediate(*sleeping);  // inactive: set aside by the walk
        // The walk that called this Start is still under way, so freeing here must not upset the
        // entries before or after it.
        freed = w.FreeDestroyed();
        countedAfterFree = g_counted;
    }
    // Repeats the attempt in each frame from inside an Update, where FreeDestroyed() refuses and
    // returns false.
    void Update() override {
        GameObject& o = World::Current()->CreateGameObject("late spark");
        o.AddComponent<Counted>();
        World::Current()->DestroyImmediate(o);
        freedInUpdate = World::Current()->FreeDestroyed();
    }
    // Begins as true, so the expected false can only come from an Update that ran.
    bool freedInUpdate = true;
};

TEST_F(WorldTest, DestroyedObjectsAreFreedInsideAStartAndTheStartsGoOnInOrder) {
    // The counter is global and outlives a single test, so it is set to zero here.
    g_counted = 0;
    GameObject& a = world.CreateGameObject("a");
    a.AddComponent<Probe>().tag = "a";
    GameObject& sleeper = world.CreateGameObject("sleeper");
    // Deactivated before the Probe is added, so the Probe's Start is still pending when the
    // churner destroys the object.
    sleeper.SetActive(false);
    sleeper.AddComponent<Probe>().tag = "sleeper";
    Churner& churner = world.CreateGameObject("churner").AddComponent<Churner>();
    churner.started = a.ref();
    churner.sleeping = sleeper.ref();
    world.CreateGameObject("b").AddComponent<Probe>().tag = "b";
    log.clear();
    Frames(1);
    EXPECT_TRUE(churner.freed);
    EXPECT_EQ(churner.countedAfterFree, 0) << "the crowd's memory went inside the Start";
    std::vector<std::string> starts;
    // Keeps entries that end in the six characters ".Start" and have a tag before them.
    for (const std::string& s : log)
        if (s.size() > 6 && s.compare(s.size() - 6, 6, ".Start") == 0) starts.push_back(s);
    // The first had started before the churner destroyed it. The sleeper and the sparks are
    // missing, and b still gets its turn though objects were freed around it.
    EXPECT_EQ(starts, (std::vector<std::string>{"a.Start", "b.Start", "kept.Start"}));
    EXPECT_FALSE(churner.freedInUpdate) << "an Update must wait for the end of the frame";
    EXPECT_EQ(g_counted, 0) << "...which frees it";
    EXPECT_EQ(world.liveObjectCount(), 3u);  // churner, b, kept
    Frames(2);
    int kept = 0;
    // The log now covers three frames; an object started during the walk must not be started again
    // in a later one.
    for (const std::string& s : log) kept += s == "kept.Start";
    EXPECT_EQ(kept, 1);
    world.CreateGameObject("between frames").AddComponent<Counted>();
    world.DestroyImmediate(*world.Find("between frames"));
    // Between frames no Update is running, so freeing is allowed and takes effect at once.
    EXPECT_TRUE(world.FreeDestroyed());
    EXPECT_EQ(g_counted, 0);
}

TEST_F(WorldTest, StoppingOneRoutineOfManyStopsThatOneOnly) {
    Probe& p = world.CreateGameObject("p").AddComponent<Probe>();
    Probe& q = world.CreateGameObject("q").AddComponent<Probe>();
    p.tag = "p";
    q.tag = "q";
    std::vector<RoutineId> ids;
    // The ids alternate between the owners: 0, 2 and 4 belong to p, 1, 3 and 5 to q. Only the
    // stops of 2 and 5 take effect, which leaves 0 and 4 for p and 1 and 3 for q.
    for (int i = 0; i < 6; ++i) ids.push_back((i % 2 ? q : p).StartCoroutine((i % 2 ? q : p).Ticker(3)));
    p.StopCoroutine(ids[1]);  // q's: not p's to stop
    p.StopCoroutine(ids[2]);
    q.StopCoroutine(ids[5]);
    p.StopCoroutine(12345);  // no such routine
    EXPECT_EQ(world.activeRoutineCount(), 4u);
    log.clear();
    // Ticker(3) logs "done" in the third frame after its start, so the four that are left finish
    // here.
    Frames(3);
    int pDone = 0, qDone = 0;
    for (const std::string& s : log) {
        pDone += s == "p.done";
        qDone += s == "q.done";
    }
    EXPECT_EQ(pDone, 2);
    EXPECT_EQ(qDone, 2);
}
// Asked twice: the second answer comes from what the object kept of the first.
template <class T>
void ExpectFound(const GameObject& o, T* want) {
    EXPECT_EQ(o.GetComponent<T>(), want);
    EXPECT_EQ(o.GetComponent<T>(), want) << "asked again";
}

// Follows lookups by exact type and by the base Component through each change on one object, since
// an answer the object has kept must not outlast the components it was based on.
TEST_F(WorldTest, GetComponentFollowsComponentsComingAndGoing) {
    GameObject& o = world.CreateGameObject("o");
    Probe& probe = o.AddComponent<Probe>();
    ExpectFound<Counted>(o, nullptr);  // a miss is kept...
    Counted& counted = o.AddComponent<Counted>();
    ExpectFound(o, &counted);  // ...until a component comes
    world.Destroy(counted);
    ExpectFound(o, &counted);  // there until the end of the frame
    Frames(1);
    ExpectFound<Counted>(o, nullptr);
    ExpectFound(o, &probe);
    // Asked for by the base type, the component added first is the answer.
    ExpectFound<Component>(o, &probe);
    Churner& churner = o.AddComponent<Churner>();
    ExpectFound(o, &churner);
    ExpectFound<Component>(o, &probe);
    world.Destroy(probe);
    Frames(1);
    // With the first component gone, the base lookup moves on to the next one left.
    ExpectFound<Component>(o, &churner);
    ExpectFound<Probe>(o, nullptr);
    ExpectFound(o, &churner);
    // No frame is played after this, so the object's memory is still there to be asked, though its
    // components no longer answer.
    world.DestroyImmediate(o);
    ExpectFound<Churner>(o, nullptr);
    ExpectFound<Component>(o, nullptr);
}

class StartFrame : public Behaviour<StartFrame> {
public:
    // The number of the frame in which Start ran, or -1 while it has not.
    int64_t at = -1;
    void Start() override { at = Time::frameCount(); }
};

// Lets a test run its own code inside a Start, or inside the Update of one chosen frame.
class Hook : public Behaviour<Hook> {
public:
    std::function<void()> onStart;
    int64_t updateAt = -1;
    std::function<void()> onUpdate;
    void Start() override {
        // Calling an empty std::function throws, and most uses set only one of the two.
        if (onStart) onStart();
    }
    void Update() override {
        if (onUpdate && Time::frameCount() == updateAt) onUpdate();
    }
};

TEST_F(WorldTest, ASetAsideComponentStartsAsSoonAsItCanWhateverLetItStart) {
    // The sleeper waits three idle frames, then is let start; Start follows in the walk after that.
    struct Case {
        const char* name;
        // Runs after the component has been added but before the first frame, so that its Start is
        // pending and then blocked.
        std::function<void(GameObject& sleeper, StartFrame& c)> holdBack;
        std::function<void(GameObject& sleeper, StartFrame& c)> letGo;  // between frames 3 and 4
        int64_t startsIn;
    };
    // Frames 1 to 3 pass idle, so what is released between frames starts in frame 4. A waker's
    // Start runs in frame 4 but after the sleeper's place in the walk, hence 5. An Update in frame
    // 6 comes after that frame's Starts, hence 7.
    const Case cases[] = {
        {"activated between frames", [](GameObject& o, StartFrame&) { o.SetActive(false); },
         [](GameObject& o, StartFrame&) { o.SetActive(true); }, 4},
        {"enabled between frames", [](GameObject&, StartFrame& c) { c.SetEnabled(false); },
         [](GameObject&, StartFrame& c) { c.SetEnabled(true); }, 4},
        {"its parent activated",
         [](GameObject& o, StartFrame&) { o.transform().parent()->gameObject().SetActive(false); },
         [](GameObject& o, StartFrame&) { o.transform().parent()->gameObject().SetActive(true); }, 4},
        {"activated by a Start later in the same walk",
         [](GameObject& o, StartFrame&) { o.SetActive(false); },
         [](GameObject& o, StartFrame&) {
             // The waker is made after the sleeper, so its Start comes later in the walk.
             World::Current()->CreateGameObject("waker").AddComponent<Hook>().onStart = [&o] {
                 o.SetActive(true);
             };
         },
         5},
        {"enabled by an Update", [](GameObject&, StartFrame& c) { c.SetEnabled(false); },
         [](GameObject&, StartFrame& c) {
             Hook& h = World::Current()->CreateGameObject("waker").AddComponent<Hook>();
             h.updateAt = 6;
             h.onUpdate = [&c] { c.SetEnabled(true); };
         },
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case starts the frame count afresh, so the expected frame numbers
        // can be absolute.
        World w;
        World::SetCurrent(&w);
        GameObject& parent = w.CreateGameObject("parent");
        GameObject& o = w.CreateGameObject("sleeper", &parent.transform());
        StartFrame& sf = o.AddComponent<StartFrame>();
        c.holdBack(o, sf);
        for (int f = 0; f < 3; ++f) w.Frame(1.0 / 60);
        EXPECT_EQ(sf.at, -1);
        c.letGo(o, sf);
        // Plays frames 4 to 8, enough for the latest expected start in frame 7.
        for (int f = 0; f < 5; ++f) w.Frame(1.0 / 60);
        EXPECT_EQ(sf.at, c.startsIn);
        World::SetCurrent(&world);
    }
}

}  // namespace
