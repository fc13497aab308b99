// The lists the world keeps instead of searching: canvases, cameras, renderers and colliders follow
// enabling, deactivating and destroying; the finders keep answering as a full search would; a
// collider's body follows the hierarchy.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "engine/world.h"

using namespace engine;

namespace {

// GoogleTest builds a new fixture for each test, so each starts with an empty World. SetUp makes
// it the current one before the test body creates objects.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { World::SetCurrent(&world); }
    World world;
};

// What a full search would say: every live component of T on an active object, enabled, in
// creation order.
template <class T>
std::vector<T*> Searched(World& w) {
    std::vector<T*> out;
    // Visits the objects themselves and not the registries, so the result is independent of the
    // lists under test. The dynamic_cast also lets T be a base: asking for Collider finds a
    // BoxCollider.
    w.ForEachObject([&](GameObject& o) {
        for (auto& c : o.components())
            if (auto* t = dynamic_cast<T*>(c.get()); t && t->isActiveAndEnabled()) out.push_back(t);
    });
    // The sort fixes the order here, so the result does not depend on the order in which
    // ForEachObject visits.
    std::sort(out.begin(), out.end(), [](T* a, T* b) {
        // creation order: objects by id, then their components in order
        if (a->gameObject().id() != b->gameObject().id()) return a->gameObject().id() < b->gameObject().id();
        const auto& cs = a->gameObject().components();
        // Position within the owner's component list, which breaks the tie when two results sit on
        // the same object and their ids are equal.
        auto pos = [&](T* t) {
            return std::find_if(cs.begin(), cs.end(), [t](auto& c) { return c.get() == t; }) - cs.begin();
        };
        return pos(a) < pos(b);
    });
    return out;
}

TEST_F(RegistryTest, ListsFollowEnableDeactivateAndDestroyInCreationOrder) {
    GameObject& root = world.CreateGameObject("root");
    std::vector<GameObject*> objs;
    for (int i = 0; i < 6; ++i) {
        // Odd numbers go under root and even ones stay at the top level, so switching root off
        // hides o1, o3 and o5 and leaves the others listed.
        GameObject& g = world.CreateGameObject("o" + std::to_string(i), i % 2 ? &root.transform() : nullptr);
        g.AddComponent<Camera>();
        g.AddComponent<MeshRenderer>();
        g.AddComponent<ui::Canvas>();
        g.AddComponent<BoxCollider>();
        objs.push_back(&g);
    }
    // Each step changes the world; after each the lists say what a search says.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"nothing yet", [] {}},
        {"a renderer off", [&] { objs[2]->GetComponent<MeshRenderer>()->SetEnabled(false); }},
        {"the parent off", [&] { root.SetActive(false); }},
        {"an old camera off and on again",
         [&] {
             // Done while root is off, when the listed cameras are those of o0, o2 and o4. Coming
             // back, o0's camera must take its old place at the front; appending it would give o2,
             // o4, o0.
             objs[0]->GetComponent<Camera>()->SetEnabled(false);
             objs[0]->GetComponent<Camera>()->SetEnabled(true);
         }},
        {"the parent on", [&] { root.SetActive(true); }},
        {"the renderer on again", [&] { objs[2]->GetComponent<MeshRenderer>()->SetEnabled(true); }},
        {"one destroyed now", [&] { world.DestroyImmediate(*objs[3]); }},
        {"one destroyed at the end of the frame",
         [&] {
             // Destroy waits for the end of the frame, so the step runs one before the lists are
             // compared.
             world.Destroy(*objs[4]);
             world.Frame(1.0 / 60);
         }},
        {"a component destroyed",
         [&] {
             // Only the camera goes. The object o5 lives on, and its renderer, canvas and collider
             // must stay listed.
             world.Destroy(*objs[5]->GetComponent<Camera>());
             world.Frame(1.0 / 60);
         }},
        {"a new one", [&] { world.CreateGameObject("late").AddComponent<Camera>(); }},
    };
    // The steps share one world and build on each other, so their order matters: o2's renderer,
    // for one, stays off until the sixth step.
    for (auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        EXPECT_EQ(world.cameras().Items<Camera>(), Searched<Camera>(world));
        EXPECT_EQ(world.meshRenderers().Items<MeshRenderer>(), Searched<MeshRenderer>(world));
        EXPECT_EQ(world.canvases().Items<ui::Canvas>(), Searched<ui::Canvas>(world));
        // Only the number of colliders is compared, not their order.
        EXPECT_EQ(world.physics().colliderCount(), Searched<Collider>(world).size());
    }
}

TEST_F(RegistryTest, ListsStayCompactThroughLongChurn) {
    // Thousands of renderers made and destroyed: the list never holds more than twice the living.
    size_t most = 0;
    // Fifty rounds of a hundred make 5000 renderers, but no more than 100 live at once. A list
    // that kept its dead entries would climb towards 5000.
    for (int round = 0; round < 50; ++round) {
        std::vector<GameObject*> made;
        for (int i = 0; i < 100; ++i) {
            GameObject& g = world.CreateGameObject("r");
            g.AddComponent<MeshRenderer>();
            made.push_back(&g);
        }
        for (GameObject* g : made) world.Destroy(*g);
        world.Frame(1.0 / 60);
        // Read after the frame has destroyed the round's renderers, so it measures what the list
        // still holds on to. The limit of 200 below is twice the hundred that lived together.
        most = std::max(most, world.meshRenderers().capacityUsed());
    }
    EXPECT_EQ(world.meshRenderers().size(), 0u);
    EXPECT_LE(most, 200u);
}

// A second class under the same base: the finders merge their lists in creation order.
class Decal : public Behaviour<Decal, ui::Graphic> {};

TEST_F(RegistryTest, FindersAnswerAsAFullSearchWouldAcrossClassesAndChanges) {
    std::vector<GameObject*> objs;
    std::vector<Ref<ui::Graphic>> made;  // in the order they were added, which is the finders' order
    // Images land on w0, w3 and w6, texts on w1, w4 and w7, decals on w0, w2, w4 and w6. So w0 and
    // w4 carry two graphics of different classes, w5 has none, and a finder must interleave three
    // lists.
    for (int i = 0; i < 8; ++i) {
        GameObject& g = world.CreateGameObject("w" + std::to_string(i));
        if (i % 3 == 0) made.push_back(g.AddComponent<ui::Image>().ref<ui::Graphic>());
        if (i % 3 == 1) made.push_back(g.AddComponent<ui::Text>().ref<ui::Graphic>());
        if (i % 2 == 0) made.push_back(g.AddComponent<Decal>().ref<ui::Graphic>());
        objs.push_back(&g);
    }
    // The expected answer: a Ref turns false once its component is destroyed, and inactive objects
    // are skipped. The enabled flag is not looked at, since no step here disables a component.
    auto searchedAll = [&] {
        std::vector<ui::Graphic*> out;
        for (auto& r : made)
            if (r && r->gameObject().activeInHierarchy()) out.push_back(r.get());
        return out;
    };
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"as made", [] {}},
        {"the first off", [&] { objs[0]->SetActive(false); }},
        {"two destroyed",
         [&] {
             // w1 holds a text, w4 a text and a decal, so three of the ten graphics go.
             world.DestroyImmediate(*objs[1]);
             world.DestroyImmediate(*objs[4]);
         }},
        {"the first on again", [&] { objs[0]->SetActive(true); }},
        {"a text added to an old object",
         [&] { made.push_back(objs[2]->AddComponent<ui::Text>().ref<ui::Graphic>()); }},
    };
    // The last step gives the old object w2 a new text. It must come last in the answer, because
    // the order follows when a component was added and not the age of its object.
    for (auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        std::vector<ui::Graphic*> all = searchedAll();
        EXPECT_EQ(world.FindObjectsOfType<ui::Graphic>(), all);
        // The single finder must give the head of the full list, or null when that list is empty.
        EXPECT_EQ(world.FindObjectOfType<ui::Graphic>(), all.empty() ? nullptr : all.front());
        // The leaf class is asked as well as the base; its two finders are checked against each
        // other.
        auto* firstDecal = world.FindObjectOfType<Decal>();
        auto decals = world.FindObjectsOfType<Decal>();
        EXPECT_EQ(firstDecal, decals.empty() ? nullptr : decals.front());
    }
}

TEST_F(RegistryTest, FindReturnsTheOldestActiveObjectOfANameThroughRenamesAndDestroys) {
    std::vector<GameObject*> objs;
    for (int i = 0; i < 40; ++i) objs.push_back(&world.CreateGameObject("row"));
    // Leaves rows 30 to 39, so the oldest survivor sits behind thirty dead entries.
    for (int i = 0; i < 30; ++i) world.DestroyImmediate(*objs[i]);  // enough holes to sweep
    EXPECT_EQ(world.Find("row"), objs[30]);
    objs[31]->SetName("other");
    // Were the renamed object put at the end, Find would answer objs[32] once objs[30] is switched
    // off.
    objs[31]->SetName("row");  // back among them, still by age
    objs[30]->SetActive(false);
    EXPECT_EQ(world.Find("row"), objs[31]);
    // Tags follow the same rule: with the older holder destroyed, the next oldest answers.
    objs[31]->SetTag("Player");
    objs[35]->SetTag("Player");
    world.DestroyImmediate(*objs[31]);
    EXPECT_EQ(world.FindWithTag("Player"), objs[35]);
    EXPECT_EQ(world.Find("missing"), nullptr);
}

TEST_F(RegistryTest, ACollidersBodyFollowsTheHierarchy) {
    GameObject& a = world.CreateGameObject("a");
    GameObject& b = world.CreateGameObject("b");
    GameObject& part = world.CreateGameObject("part", &a.transform());
    auto& box = part.AddComponent<BoxCollider>();
    EXPECT_EQ(box.attachedRigidbody(), nullptr);
    auto& bodyA = a.AddComponent<Rigidbody>();
    EXPECT_EQ(box.attachedRigidbody(), &bodyA) << "a body added above";
    auto& bodyB = b.AddComponent<Rigidbody>();
    // No body is added or removed here; the change of parent alone must make the collider look up
    // its body again.
    part.transform().SetParent(&b.transform());
    EXPECT_EQ(box.attachedRigidbody(), &bodyB) << "moved under another body";
    auto& own = part.AddComponent<Rigidbody>();
    EXPECT_EQ(box.attachedRigidbody(), &own) << "its own body comes first";
    // The body goes at the end of the frame. After that the search goes up the hierarchy again and
    // finds the one on b.
    world.Destroy(own);
    world.Frame(1.0 / 60);
    EXPECT_EQ(box.attachedRigidbody(), &bodyB) << "its own body removed";
    // Destroying b takes its child part along, and the box with it. The box is asked whether it
    // lives before another frame runs.
    world.DestroyImmediate(b);
    EXPECT_FALSE(box.alive());
    EXPECT_EQ(world.physics().colliderCount(), 0u);
}

// Writes "receiver>other" for each trigger entered. The log pointer has to be set before any
// contact, as OnTriggerEnter uses it without a null check.
class Touches : public Behaviour<Touches> {
public:
    std::vector<std::string>* log = nullptr;
    void OnTriggerEnter(Collider& o) override { log->push_back(name() + ">" + o.name()); }
};

TEST_F(RegistryTest, TriggerFlagChangesAreSeenOnceTheBoxIsMarked) {
    std::vector<std::string> log;
    GameObject& mover = world.CreateGameObject("mover");
    // Without gravity the mover stays where the test puts it, five units from the pad at first.
    mover.AddComponent<Rigidbody>().useGravity = false;
    mover.AddComponent<BoxCollider>();
    mover.AddComponent<Touches>().log = &log;
    GameObject& pad = world.CreateGameObject("pad");
    pad.transform().SetPosition({5, 0, 0});
    auto& padBox = pad.AddComponent<BoxCollider>();
    pad.AddComponent<Touches>().log = &log;
    world.Frame(0.02);
    EXPECT_EQ(world.physics().triggerCount(), 0u);

    padBox.isTrigger = true;  // set after the box is live: seen once marked
    // isTrigger is a plain field that can be written without physics noticing, so the change has
    // to be announced.
    world.physics().MarkDirty(padBox);
    mover.transform().SetPosition({5, 0, 0});
    world.Frame(0.02);
    EXPECT_EQ(world.physics().triggerCount(), 1u);
    // Both sides hear of the contact once, the pad with the trigger box first.
    EXPECT_EQ(log, (std::vector<std::string>{"pad>mover", "mover>pad"}));

    // Leaving the list needs no frame: the count is read straight after the deactivation.
    pad.SetActive(false);
    EXPECT_EQ(world.physics().triggerCount(), 0u) << "an inactive trigger is off the list";
    pad.SetActive(true);
    world.Frame(0.02);
    EXPECT_EQ(world.physics().triggerCount(), 1u);
}

TEST_F(RegistryTest, CanvasesPaintBySortingOrderEvenWhenItChangesLater) {
    InputFrame screen;
    screen.screenWidth = 1080;
    screen.screenHeight = 1920;
    Input::SetFrame(screen);
    // Each canvas gets one image stretched over it, so it gives exactly one draw item and the
    // colour tells whose it is.
    auto canvas = [&](const char* name, int order, glm::vec4 colour) -> ui::Canvas& {
        GameObject& g = world.CreateGameObject(name);
        auto& c = g.AddComponent<ui::Canvas>();
        c.sortingOrder = order;
        GameObject& w = world.CreateGameObject(std::string(name) + "-panel", &g.transform());
        w.AddComponent<ui::RectTransform>().Stretch();
        w.AddComponent<ui::Image>().color = colour;
        return c;
    };
    const glm::vec4 red(1, 0, 0, 1), blue(0, 0, 1, 1);
    // Made before b, which is what decides the tie when both orders are 0.
    ui::Canvas& a = canvas("a", 5, red);
    canvas("b", 0, blue);
    auto paintedFirst = [&] {
        std::vector<ui::DrawItem> items;
        ui::UISystem::BuildDrawList(world, items);
        // EXPECT does not stop the test, so the next line guards against calling front on an empty
        // list.
        EXPECT_EQ(items.size(), 2u);
        return items.empty() ? glm::vec4(0) : items.front().color;
    };
    // Canvas b stays at 0 while a moves through these orders. The field is written directly
    // between two draw lists, so the order must be worked out afresh for each.
    const std::vector<std::tuple<int, glm::vec4, const char*>> cases = {
        {5, blue, "the lower order paints first"},
        {0, red, "equal orders: the older canvas first"},
        {9, blue, "raised again"},
        {-1, red, "below the other"},
    };
    for (auto& [order, first, what] : cases) {
        a.sortingOrder = order;
        EXPECT_EQ(paintedFirst(), first) << what;
    }
}

}  // namespace
