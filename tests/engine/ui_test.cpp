/*
 * Drives the UI through a real world and made-up input frames, then checks where widgets land,
 * which of them react to the pointer and what is drawn in which order. A test builds widgets under
 * a canvas, sets an input frame, and either runs world frames to deliver clicks or calls the
 * layout or the draw list directly. The current input, the pointer hooks and the text measure are
 * shared by the whole process, so what a test sets there has to be put back before the next one.
 * The screen size travels in the input frame, so a frame must carry it for the layout to come out
 * right.
 */
#include "engine/ui.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/input.h"
#include "engine/world.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Gives each test its own world with a single canvas, on a window half the size of the 1080 x 1920
// design. Lengths given to widgets are therefore in design units, twice the screen pixels that the
// input uses.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::SetCurrent(&world);
        UISystem::Install(world);
        Screen(540, 960);
        GameObject& canvas = world.CreateGameObject("Canvas");
        canvas.AddComponent<Canvas>();
        canvasT = &canvas.transform();
    }
    // This runs while the world member still exists. The hooks and the input frame would outlive
    // it, so they are cleared here, and a press left down by one test does not reach the next.
    void TearDown() override {
        EventSystem::SetQuery(nullptr);
        EventSystem::SetLocator(nullptr);
        Input::SetFrame({});
    }
    // Replaces the whole input frame, so any pointer or touch set before is gone. The size is also
    // kept in w_ and h_, because every later frame starts blank and has to be given it again.
    void Screen(int w, int h) {
        InputFrame f;
        f.screenWidth = w;
        f.screenHeight = h;
        Input::SetFrame(f);
        w_ = w, h_ = h;
    }
    // The position is an offset from the anchor point in the parent, with y pointing up. The Image
    // makes the widget both visible and able to catch the pointer, which a Text alone does not do.
    GameObject& Widget(const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size,
                       Transform* parent = nullptr) {
        GameObject& g = world.CreateGameObject(name, parent ? parent : canvasT);
        g.AddComponent<RectTransform>().Place(anchor, pos, size);
        g.AddComponent<Image>();
        return g;
    }
    // A press at p this frame, released the next frame.
    void Tap(glm::vec2 p) {
        // The point is in screen pixels counted from the bottom left. Two world frames are needed
        // because a normal button clicks at the release, and only if the press was seen in an
        // earlier frame.
        InputFrame down;
        down.screenWidth = w_, down.screenHeight = h_;
        down.pointerDown = down.pointerHeld = true;
        down.pointerPosition = p;
        down.touches.push_back({0, p, TouchPhase::Began});
        Input::SetFrame(down);
        world.Frame(1.0 / 60);
        InputFrame up;
        up.screenWidth = w_, up.screenHeight = h_;
        up.pointerUp = true;
        up.pointerPosition = p;
        Input::SetFrame(up);
        world.Frame(1.0 / 60);
    }
    World world;
    // Owned by the world; it is the parent of every widget made without one.
    Transform* canvasT = nullptr;
    int w_ = 0, h_ = 0;
};

TEST_F(UiTest, LayoutScalesTheReferenceCanvasAndAnchorsToEdges) {
    // A 1080 x 1920 design on a 540 x 960 window: everything at half size.
    GameObject& top = Widget("score", {0.5f, 1.0f}, {0, -100}, {400, 140});
    // At half scale the anchor lies at (270, 960) and the offset of -100 becomes -50, so the
    // centre is at y 910 and the width of 400 becomes 200.
    UISystem::Layout(world);
    auto* r = top.GetComponent<RectTransform>();
    EXPECT_NEAR(r->screenCenter().x, 270, 1e-3);
    EXPECT_NEAR(r->screenCenter().y, 960 - 50, 1e-3);
    EXPECT_NEAR(r->screenSize().x, 200, 1e-3);
    // A wider window keeps the scale of the height and the anchor on the real top edge.
    Screen(1200, 960);
    // The height still gives 960 / 1920 = 0.5, so 140 becomes 70. Scaling by the width, 1200 /
    // 1080, would make it about 156.
    UISystem::Layout(world);
    EXPECT_NEAR(r->screenCenter().x, 600, 1e-3);
    EXPECT_NEAR(r->screenSize().y, 70, 1e-3);
}

TEST_F(UiTest, ClickNeedsPressAndReleaseOnTheSameInteractableButton) {
    GameObject& g = Widget("btnPlay", {0.5f, 0.5f}, {0, 0}, {400, 200});
    auto& b = g.AddComponent<Button>();
    int clicks = 0;
    b.onClick.Add([&] { ++clicks; });
    auto at = EventSystem::LocateWidget("btnPlay");
    ASSERT_TRUE(at);
    Tap(*at);
    EXPECT_EQ(clicks, 1);
    // The button covers 200 x 100 pixels round (270, 480), so x from 170 to 370 and y from 430 to
    // 530; this point is well outside.
    Tap({10, 10});  // beside it
    EXPECT_EQ(clicks, 1);
    b.interactable = false;
    Tap(*at);
    EXPECT_EQ(clicks, 1);
    g.SetActive(false);
    EXPECT_FALSE(EventSystem::LocateWidget("btnPlay")) << "hidden widgets cannot be tapped";
}

// A button that clicks as the finger lands: once, at the press, and not again at the lift.
TEST_F(UiTest, AClickOnPressButtonClicksAsTheFingerLands) {
    GameObject& g = Widget("btnRetry", {0.5f, 0.5f}, {0, 0}, {400, 200});
    auto& b = g.AddComponent<Button>();
    b.clickOnPress = true;
    int clicks = 0;
    b.onClick.Add([&] { ++clicks; });
    const glm::vec2 at = *EventSystem::LocateWidget("btnRetry");
    // The press and the lift are built by hand instead of with Tap, because the count has to be
    // checked between the two frames.
    InputFrame down;
    down.screenWidth = w_, down.screenHeight = h_;
    down.pointerDown = down.pointerHeld = true;
    down.pointerPosition = at;
    Input::SetFrame(down);
    world.Frame(1.0 / 60);
    EXPECT_EQ(clicks, 1);
    InputFrame up;
    up.screenWidth = w_, up.screenHeight = h_;
    up.pointerUp = true;
    up.pointerPosition = at;
    Input::SetFrame(up);
    world.Frame(1.0 / 60);
    EXPECT_EQ(clicks, 1);
    // Clicking on the press does not get round the interactable flag.
    b.interactable = false;
    Tap(at);
    EXPECT_EQ(clicks, 1);
}

// Frames without a pointer or a touch skip the layout; the first frame with one sees every widget
// where it stands by then, moved, shown or hidden in between.
TEST_F(UiTest, AFrameWithAPointerSeesTheWidgetsAsTheyStandNow) {
    GameObject& g = Widget("btnPlay", {0.5f, 0.5f}, {0, 0}, {200, 200});
    auto& b = g.AddComponent<Button>();
    int clicks = 0;
    b.onClick.Add([&] { ++clicks; });
    GameObject& cover = Widget("cover", {0.5f, 0.5f}, {0, 0}, {540, 960});
    cover.SetActive(false);
    bool over = true;
    class Asker : public Behaviour<Asker> {
    public:
        // Points at a local of the test and is not owned. Update writes through it without a null
        // check, so it must be set before the first frame runs.
        bool* over = nullptr;
        void Update() override { *over = EventSystem::IsPointerOverGameObject(0); }
    };
    world.CreateGameObject("asker").AddComponent<Asker>().over = &over;
    for (int f = 0; f < 3; ++f) world.Frame(1.0 / 60);
    // At half scale the button's centre moves by (150, 250) pixels, from (270, 480) to (420, 730).
    // Its new area, x 370 to 470 and y 680 to 780, no longer contains the old centre, so the two
    // taps below tell the places apart.
    g.GetComponent<RectTransform>()->anchoredPosition = {300, 500};  // up and to the right (1080 x 1920)
    for (int f = 0; f < 3; ++f) world.Frame(1.0 / 60);
    Tap({270 + 150, 480 + 250});
    EXPECT_EQ(clicks, 1) << "where it went";
    Tap({270, 480});
    EXPECT_EQ(clicks, 1) << "not where it was";
    world.Frame(1.0 / 60);
    // The cover spans 270 x 480 pixels round the centre, so x 135 to 405 and y 240 to 720. The
    // touch at (200, 300) falls on it and not on the moved button, so a true answer can come from
    // the cover alone.
    cover.SetActive(true);
    world.Frame(1.0 / 60);
    InputFrame touch;
    touch.screenWidth = w_, touch.screenHeight = h_;
    touch.touches.push_back({0, {200, 300}, TouchPhase::Began});
    Input::SetFrame(touch);
    world.Frame(1.0 / 60);
    EXPECT_TRUE(over) << "the cover shown between frames is under the finger";
}

TEST_F(UiTest, PointerOverWidgetOnlyForRaycastTargets) {
    GameObject& label = world.CreateGameObject("label", canvasT);
    label.AddComponent<RectTransform>().Stretch();
    label.AddComponent<Text>().text = "Tap to start";  // labels do not catch taps
    Widget("btnPause", {1, 1}, {-100, -100}, {140, 140});
    // Finger 3 lies on the stretched label and finger 4 on the centre of btnPause, at (490, 910).
    // Only touches are filled in, so the query for -1, the primary pointer, finds nothing pressed.
    InputFrame f;
    f.screenWidth = 540, f.screenHeight = 960;
    f.touches.push_back({3, {270, 480}, TouchPhase::Began});
    f.touches.push_back({4, {540 - 50, 960 - 50}, TouchPhase::Began});
    Input::SetFrame(f);
    UISystem::Layout(world);
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(3));
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(4));
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(-1)) << "no primary pointer down";
}

TEST_F(UiTest, ToggleFlipsOnTapAndRaisesItsValue) {
    GameObject& g = Widget("toggleSound", {0.5f, 0.5f}, {0, 0}, {300, 150});
    auto& t = g.AddComponent<Toggle>();
    // Setting the start value this way raises no event; the two taps then report off and on, in
    // that order.
    t.SetIsOnWithoutNotify(true);
    std::vector<bool> seen;
    t.onValueChanged.Add([&](bool v) { seen.push_back(v); });
    Tap(*EventSystem::LocateWidget("toggleSound"));
    Tap(*EventSystem::LocateWidget("toggleSound"));
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    std::vector<DrawItem> items;
    UISystem::BuildDrawList(world, items);
    EXPECT_EQ(items.size(), 1u);
}

TEST_F(UiTest, ATurnedWidgetCarriesItsChildrenRoundItsCentre) {
    // A wheel turned a quarter counter-clockwise: a label at its top moves to its left and turns too.
    Screen(1080, 1920);
    // The window now matches the design, so the scale is 1 and the wheel's centre is (540, 960).
    // The label's offset (0, 300) turned by 90 degrees becomes (-300, 0), which puts it at (240,
    // 960); at 270 degrees it becomes (300, 0), at (840, 960).
    GameObject& wheel = Widget("Circle", {0.5f, 0.5f}, {0, 0}, {800, 800});
    GameObject& label = world.CreateGameObject("prize", &wheel.transform());
    label.AddComponent<RectTransform>().Place({0.5f, 0.5f}, {0, 300}, {100, 100});
    label.AddComponent<Text>().text = "15";
    wheel.transform().SetLocalEulerAngles({0, 0, 90});
    std::vector<DrawItem> items;
    // Neither a layout call nor a frame comes before this, so building the list has to place the
    // widgets itself.
    UISystem::BuildDrawList(world, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NEAR(items[0].rotationDeg, 90.0f, 1e-3);
    EXPECT_NEAR(items[1].position.x, 540 - 300, 1e-2);
    EXPECT_NEAR(items[1].position.y, 960, 1e-2);
    EXPECT_NEAR(items[1].rotationDeg, 90.0f, 1e-3);
    // Turned on past a half turn, angles read between -180 and 180.
    wheel.transform().SetLocalEulerAngles({0, 0, 270});
    items.clear();
    UISystem::BuildDrawList(world, items);
    EXPECT_NEAR(items[1].position.x, 540 + 300, 1e-2);
    EXPECT_NEAR(items[1].rotationDeg, -90.0f, 1e-3);
}

TEST_F(UiTest, ShadowsPaintUnderTheirLabelAndSayWhatItSays) {
    GameObject& label = Widget("textScore", {0.5f, 0.5f}, {0, 0}, {400, 100});
    label.GetComponent<Image>()->color = glm::vec4(0, 0, 1, 1);
    label.AddComponent<Text>().text = "12";
    GameObject& shadow = world.CreateGameObject("shadow", &label.transform());
    shadow.AddComponent<RectTransform>().Stretch();
    auto& st = shadow.AddComponent<Text>();
    st.behindParent = true;
    // The shadow's own text is left empty; the "12" expected for it below has to come from its
    // parent.
    st.followParentText = true;
    GameObject& pill = world.CreateGameObject("pill", &label.transform());
    pill.AddComponent<RectTransform>().Stretch();
    pill.AddComponent<Image>().behindParent = true;
    std::vector<DrawItem> items;
    UISystem::BuildDrawList(world, items);
    // The pill, then the shadow (the first child lies right under its parent), then the label's own.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].kind, DrawItem::Kind::Rect);
    EXPECT_EQ(items[1].kind, DrawItem::Kind::Text);
    EXPECT_EQ(items[1].text, "12");
    EXPECT_EQ(items[2].kind, DrawItem::Kind::Rect);
    EXPECT_EQ(items[3].text, "12");
}

TEST_F(UiTest, WrappedLabelsBreakAtSpacesAndShrinkToFitTheirBox) {
    UISystem::SetMeasure(
        [](const std::string& t, float px) { return 0.5f * px * static_cast<float>(t.size()); });
    // At 10 px a character is 5 wide. "hop right" is 9 characters, exactly 45, and stays whole, so
    // a line may fill the width completely.
    EXPECT_EQ(UISystem::WrapLines("hop left hop right", 10, 45),
              (std::vector<std::string>{"hop left", "hop right"}));
    // The long word is 20 characters, 100 wide against 40. It is not split but gets a line to
    // itself, and the newline in the text breaks as well.
    EXPECT_EQ(UISystem::WrapLines("a\nsupercalifragilistic b", 10, 40),
              (std::vector<std::string>{"a", "supercalifragilistic", "b"}));
    Text t;
    t.text = "one two three four";
    t.fontSize = 40;
    t.wrap = true;
    t.minFontSize = 10;
    // 200 wide: "one two three" is 13 letters = 260 at 40 px, so two lines; too tall for 60, so smaller.
    auto [px, shown] = UISystem::FitText(t, {200, 60}, 1.0f);
    EXPECT_LT(px, 40.0f);
    EXPECT_GE(px, 10.0f);
    // At 22 px the 18 characters would fit on one line (198 of 200), so a break in the result
    // means the shrinking stopped at a larger size.
    EXPECT_NE(shown.find('\n'), std::string::npos);
    // The fixture's TearDown does not reset the measure, so the test does it. The checks above are
    // all EXPECT, which do not return early, so this line is reached.
    UISystem::SetMeasure(nullptr);
}


// A group fades everything under it, its children turned with a wheel included; groups multiply.
TEST_F(UiTest, ACanvasGroupFadesEverythingUnderIt) {
    GameObject& card = Widget("card", {0.5f, 0.5f}, {0, 0}, {600, 600});
    card.GetComponent<Image>()->color.a = 0.8f;
    GameObject& wheel = Widget("wheel", {0.5f, 0.5f}, {0, 0}, {400, 400}, &card.transform());
    wheel.transform().SetLocalEulerAngles({0, 0, 30});
    GameObject& label = world.CreateGameObject("label", &wheel.transform());
    label.AddComponent<RectTransform>().Stretch();
    label.AddComponent<Text>().text = "5";
    Widget("outside", {0.5f, 0.1f}, {0, 0}, {100, 100});
    // Lists the alpha of each drawn item in paint order: card, wheel, label, outside.
    auto alphas = [&] {
        std::vector<DrawItem> items;
        UISystem::BuildDrawList(world, items);
        std::vector<float> a;
        for (auto& d : items) a.push_back(d.color.a);
        return a;
    };
    auto& fade = card.AddComponent<CanvasGroup>();
    fade.alpha = 0.5f;
    // The card's own 0.8 is halved to 0.4, the wheel and its label go from 1 to 0.5, and the
    // widget outside the card keeps 1. Halving a float is exact, so comparing with == is sound
    // here.
    EXPECT_EQ(alphas(), (std::vector<float>{0.4f, 0.5f, 0.5f, 1.0f}));
    wheel.AddComponent<CanvasGroup>().alpha = 0.5f;
    // The inner group multiplies with the outer one for the wheel and the label, 0.5 x 0.5 = 0.25,
    // and leaves the card above it at 0.4.
    EXPECT_EQ(alphas(), (std::vector<float>{0.4f, 0.25f, 0.25f, 1.0f}));
    // A disabled group counts as absent, so the card is back at 0.8 and only the wheel's group
    // still acts.
    fade.SetEnabled(false);
    EXPECT_EQ(alphas(), (std::vector<float>{0.8f, 0.5f, 0.5f, 1.0f}));
}

}  // namespace

// The pointer hooks are process-wide, the world that set them is not: once it is torn down (a run's,
// a test's) the next world's frames must never read it through them.
TEST(UiHooks, AWorldTornDownIsNeverReadThroughThePointerHooks) {
    {
        // Held by a pointer inside its own block, so that the world is destroyed while the hooks
        // it installed are still set.
        auto gone = std::make_unique<World>();
        World::SetCurrent(gone.get());
        UISystem::Install(*gone);
        GameObject& canvas = gone->CreateGameObject("Canvas");
        canvas.AddComponent<Canvas>();
        GameObject& btn = gone->CreateGameObject("btnGone", &canvas.transform());
        // The widget fills the canvas, so the pointer at the window's centre would hit it if the
        // old world were still consulted.
        btn.AddComponent<RectTransform>().Stretch();
        btn.AddComponent<Image>();
    }
    // Install is not called for this world, since that could replace the hooks and hide what is
    // being tested.
    World next;  // plays now, with no UI of its own
    World::SetCurrent(&next);
    InputFrame f;
    f.screenWidth = 540, f.screenHeight = 960;
    f.pointerDown = f.pointerHeld = true;
    f.pointerPosition = {270, 480};
    f.touches.push_back({0, {270, 480}, TouchPhase::Began});
    Input::SetFrame(f);
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(-1));
    EXPECT_FALSE(EventSystem::LocateWidget("btnGone"));
    // This test does not use the fixture, so it clears the shared hooks and input itself.
    EventSystem::SetQuery(nullptr);
    EventSystem::SetLocator(nullptr);
    Input::SetFrame({});
}
