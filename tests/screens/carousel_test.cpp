// The row of figures on the main menu, driven by a finger: drags and their thresholds, the snap
// to the nearest figure, the spin of the current one, and the next and previous buttons.
#include "content/screens_content.h"
#include "screens/character_carousel.h"
#include "screens/ui_manager_menu_v2.h"
#include "tests/screens/screens_fixture.h"

namespace {

using hopper::UIManagerMenuV2;

constexpr float kFrame = 1.0f / 60.0f;

class CarouselTest : public screenstest::ScreensTest {
protected:
    UIManagerMenuV2& Open(int selected = 0) {
        AddManagers(0, selected);
        AddTimer();
        profile().firstLoadingSplash = false;
        hopper::content::AddMenuV2(world());
        Frames(1);
        menu = world().FindObjectOfType<UIManagerMenuV2>();
        return *menu;
    }
    float X(int i) const { return menu->listCharacter[static_cast<size_t>(i)]->transform().position().x; }
    float Yaw(int i) const {
        return menu->listCharacter[static_cast<size_t>(i)]->transform().localRotation().y;
    }
    int Current() const {
        for (size_t i = 0; i < menu->listCharacter.size(); ++i)
            if (menu->listCharacter[i] == menu->currentCharacter) return static_cast<int>(i);
        return -1;
    }
    int Snaps() const {
        int n = 0;
        for (auto& [name, volume] : Sounds()) n += name == "button" && volume == 1.0f;
        return n;
    }
    UIManagerMenuV2* menu = nullptr;
    const glm::vec2 finger{540, 1000};
};

TEST_F(CarouselTest, TheRowStandsAroundTheSelectedCharacterClampedToTheList) {
    for (auto [stored, current] : {std::pair{1, 1}, {7, 2}, {-3, 0}}) {
        NewInstall();
        Open(stored);
        EXPECT_EQ(Current(), current);
        EXPECT_EQ(menu->indexSelectNexPrev, current);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(X(i), 3.0f * (i - current), 1e-4) << i;
        const auto& cur = menu->currentCharacter->transform();
        EXPECT_NEAR(cur.localScale().x, menu->maxScale * menu->originalScale.x, 1e-5);
        EXPECT_NEAR(cur.position().z, menu->moveForwardAmount, 1e-5);
        EXPECT_TRUE(menu->isCurrentCharacterRotating);
        EXPECT_FALSE(menu->lastCurrentCharacter);
    }
    // Locked figures wear the lock colour at half strength on this screen; the free one is white.
    auto tint = [&](int i) {
        return menu->listCharacter[static_cast<size_t>(i)]
            ->GetComponent<engine::MeshRenderer>()
            ->material()
            .color();
    };
    EXPECT_EQ(tint(0), glm::vec4(1.0f));
    EXPECT_EQ(tint(1), glm::vec4(glm::vec3(menu->lockColor), 0.5f));
    EXPECT_EQ(menu->lockColor.a, 0.5f);
}

TEST_F(CarouselTest, SmallOrSteepMovesDoNothingUntilTheyPassTheThresholds) {
    Open();
    // A tap, and a drag of 4 pixels: nothing moves, no snap follows.
    Press(finger);
    MoveTo(finger + glm::vec2(4, 0));
    EXPECT_NEAR(X(0), 0.0f, 1e-6);
    Release();
    Frames(30);
    EXPECT_NEAR(X(0), 0.0f, 1e-6);
    EXPECT_EQ(Snaps(), 0);
    // Steep: 31 pixels up before 5 across freezes the row, until the finger comes back into the band.
    Press(finger);
    MoveTo(finger + glm::vec2(3, 31));
    MoveTo(finger + glm::vec2(6, 31));
    EXPECT_NEAR(X(0), 0.0f, 1e-6);
    MoveTo(finger + glm::vec2(6, 10));
    // The step counts from the press three frames back: 6 px / (3 frames) / 10 x 0.25 x one frame.
    EXPECT_NEAR(X(0), 6.0f / (3 * kFrame) / 10.0f * 0.25f * kFrame, 1e-4);
    EXPECT_TRUE(menu->hasMoved);
}

TEST_F(CarouselTest, ADragStopsTheSpinAndLettingGoSnapsTheNearestFigureOntoTheCentre) {
    Open();
    Frames(3);
    float before = Yaw(0);
    Frames(3);
    EXPECT_NE(Yaw(0), before) << "the current figure spins";
    // 100 pixels to the left in one frame moves the row 2.5 units: the cat is now nearest.
    Press(finger);
    MoveTo(finger - glm::vec2(100, 0));
    EXPECT_NEAR(X(0), -2.5f, 1e-3);
    EXPECT_NEAR(X(1), 0.5f, 1e-3);
    EXPECT_FALSE(menu->isCurrentCharacterRotating);
    float stopped = Yaw(0);
    Frames(3);
    EXPECT_EQ(Yaw(0), stopped) << "a stopped figure keeps its angle";
    Release();
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(menu->lastCurrentCharacter, menu->listCharacter[0]);
    EXPECT_EQ(Snaps(), 1);
    Seconds(0.4f);
    EXPECT_NEAR(X(1), 0.0f, 1e-4);
    EXPECT_NEAR(X(0), -3.0f, 1e-4);
    EXPECT_NEAR(menu->listCharacter[1]->transform().localScale().x, menu->maxScale * menu->originalScale.x,
                1e-4);
    EXPECT_NEAR(menu->listCharacter[0]->transform().localScale().x, menu->minScale * menu->originalScale.x,
                1e-4);
    EXPECT_TRUE(menu->isCurrentCharacterRotating);
    float cat = Yaw(1);
    Frames(3);
    EXPECT_NE(Yaw(1), cat) << "the new current figure spins";
    EXPECT_EQ(Yaw(0), stopped);
}

TEST_F(CarouselTest, ReleasingOverTheSameFigureSlidesItBackAndSpinsItAgain) {
    Open();
    Press(finger);
    MoveTo(finger + glm::vec2(20, 0));  // half a unit to the right
    EXPECT_NEAR(X(0), 0.5f, 1e-3);
    Release();
    Seconds(0.4f);
    EXPECT_EQ(Current(), 0);
    EXPECT_NEAR(X(0), 0.0f, 1e-4);
    EXPECT_TRUE(menu->isCurrentCharacterRotating);
}

TEST_F(CarouselTest, OfTwoFiguresAsNearTheCentreTheEarlierOneWins) {
    Open();
    for (int i = 0; i < 3; ++i) {
        auto& tf = menu->listCharacter[static_cast<size_t>(i)]->transform();
        tf.SetPosition({-1.5f + 3.0f * i, 0.0f, 0.0f});
    }
    menu->indexSelectNexPrev = 2;
    EXPECT_EQ(menu->FindCharacterNearestToCenter(), menu->listCharacter[0].get());
    EXPECT_EQ(menu->indexSelectNexPrev, 0);
}

TEST_F(CarouselTest, NextAndPreviousStepOneFigureAndWaitForTheSnapToEnd) {
    Open();
    const int before = Count("button");
    ASSERT_TRUE(Tap("btnNext"));
    EXPECT_EQ(Count("button"), before + 1) << "one tap, one click: the snap it starts stays quiet";
    EXPECT_EQ(Current(), 1);
    EXPECT_FALSE(menu->isReadyClickNexPrev);
    int clicks = Count("button");
    ASSERT_TRUE(Tap("btnNext"));  // within the snap: a click and nothing else
    EXPECT_EQ(Count("button"), clicks + 1);
    EXPECT_EQ(Current(), 1);
    Seconds(0.4f);
    EXPECT_TRUE(menu->isReadyClickNexPrev);
    EXPECT_NEAR(X(1), 0.0f, 1e-4);
    EXPECT_NEAR(X(0), -3.0f, 1e-4) << "next brings the figure on the right: the row slides left";
    ASSERT_TRUE(Tap("btnNext"));
    Seconds(0.4f);
    EXPECT_EQ(Current(), 2);
    // On the last figure, next keeps it, snaps over nothing (one click) and arms the buttons again
    // when that snap ends.
    int sounds = Count("button");
    ASSERT_TRUE(Tap("btnNext"));
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(Count("button"), sounds + 1);
    EXPECT_FALSE(menu->isReadyClickNexPrev);
    Seconds(0.4f);
    EXPECT_TRUE(menu->isReadyClickNexPrev);
    ASSERT_TRUE(Tap("btnPrev"));
    Seconds(0.4f);
    EXPECT_EQ(Current(), 1);
    EXPECT_NEAR(X(1), 0.0f, 1e-4);
}

}  // namespace
