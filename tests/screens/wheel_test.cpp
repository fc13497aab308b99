// The spin wheel: what each drawn sector pays, that the prize shown under the pointer is the one
// paid, the token a turn spends, and the free turn a rewarded video buys.
#include <algorithm>
#include <cmath>
#include <map>

#include "content/screens_content.h"
#include "screens/ui_manager_spin_game.h"
#include "tests/screens/screens_fixture.h"

namespace {

using hopper::Crypto;
using hopper::UIManagerSpinGame;
using Const = hopper::Helper::Const;

const float kSectors[8] = {45, 90, 135, 180, 225, 270, 315, 360};

// The sector a seed gives the turn: the visit's second draw (the first only sets the wheel's look).
int TurnDraw(uint64_t seed) {
    engine::Random::InitState(seed);
    engine::Random::Range(0, 8);
    return engine::Random::Range(0, 8);
}

// A seed for every sector, found once.
const std::map<int, uint64_t>& SeedBySector() {
    static const std::map<int, uint64_t> seeds = [] {
        std::map<int, uint64_t> m;
        for (uint64_t s = 1; m.size() < 8 && s < 10000; ++s) m.emplace(TurnDraw(s), s);
        return m;
    }();
    return seeds;
}

class WheelTest : public screenstest::ScreensTest {
protected:
    void Open(uint64_t seed) {
        AddManagers();
        timer = &AddTimer();
        engine::Random::InitState(seed);
        hopper::content::AddSpin(world());
        Frames(1);
        game = world().FindObjectOfType<UIManagerSpinGame>();
    }
    float WheelAngle() { return Object("Circle")->transform().localEulerAngles().z; }
    // The prize label that the wheel's turn has brought nearest to the pointer at the top.
    std::string UnderThePointer() {
        engine::ui::UISystem::Layout(world());
        engine::GameObject* wheel = Object("Circle");
        const glm::vec2 centre = wheel->GetComponent<engine::ui::RectTransform>()->screenCenter();
        const float turn = glm::radians(WheelAngle());
        std::string best;
        float highest = -1e9f;
        for (engine::Transform* prize : wheel->transform().children()) {
            glm::vec2 d =
                prize->gameObject().GetComponent<engine::ui::RectTransform>()->screenCenter() - centre;
            float y = d.x * std::sin(turn) + d.y * std::cos(turn);  // turned counter-clockwise
            if (y > highest) {
                highest = y;
                best = prize->Find("coins")->gameObject().GetComponent<engine::ui::Text>()->text;
            }
        }
        return best;
    }
    hopper::TimeManager* timer = nullptr;
    UIManagerSpinGame* game = nullptr;
};

TEST_F(WheelTest, EachSectorPaysItsPrizeAndShowsItUnderThePointer) {
    const std::map<int, int> prize = {{360, 15}, {45, 0},  {90, 5},   {135, 0},
                                      {180, 5},  {225, 0}, {270, 10}, {315, 0}};
    ASSERT_EQ(SeedBySector().size(), 8u);
    for (auto [sector, seed] : SeedBySector()) {
        const int a = static_cast<int>(kSectors[sector]);
        SCOPED_TRACE(testing::Message() << "a = " << a);
        NewInstall();
        Open(seed);
        EXPECT_FALSE(Shown("panelRewardAnimation"));
        ASSERT_TRUE(Tap("spinButton"));
        EXPECT_FALSE(Shown("spinButton"));
        EXPECT_FALSE(Shown("panelTopHeader"));
        EXPECT_NEAR(game->_finalAngle, -(a + 1800.0f), 1e-3);
        Seconds(1.9f);
        EXPECT_FALSE(Shown("panelRewardAnimation")) << "the turn takes two seconds";
        Seconds(0.2f);
        ASSERT_TRUE(Shown("panelRewardAnimation"));
        EXPECT_EQ(TextOf("textPrice"), std::to_string(prize.at(a)));
        EXPECT_EQ(profile().Coins(), prize.at(a));
        const float off = std::fmod(WheelAngle() + a, 360.0f);  // the wheel rests at -a
        EXPECT_LT(std::min(off, 360.0f - off), 1e-2f);
        EXPECT_EQ(UnderThePointer(), std::to_string(prize.at(a)));
        EXPECT_EQ(timer->LifeAmount(), 0) << "the turn spent the token";
        EXPECT_EQ(Count("spinWheel"), 1);
        EXPECT_EQ(Count("reward"), 1);
        ASSERT_TRUE(Tap("continueButton"));
        EXPECT_EQ(world().activeSceneName(), "InMenuV2");
    }
}

TEST_F(WheelTest, ATurnPaidByAVideoSpendsNoTokenAndUsesTheFreeSpin) {
    Open(SeedBySector().begin()->second);
    profile().isSpinFree = true;
    ads->dontRemoveTimeInSpin = true;
    ASSERT_TRUE(Tap("spinButton"));
    EXPECT_TRUE(profile().isFreeSpinTaken);
    EXPECT_FALSE(profile().isSpinFree);
    EXPECT_TRUE(Crypto::GetBool(Const::KEY_SPIN_FREE_HAS_TAKEN(), false));
    Seconds(2.2f);
    EXPECT_EQ(timer->LifeAmount(), 1);
    EXPECT_FALSE(ads->dontRemoveTimeInSpin);
    // The next visit's turn spends a token again.
    Restart();
    Open(SeedBySector().begin()->second);
    ASSERT_TRUE(Tap("spinButton"));
    Seconds(2.2f);
    EXPECT_EQ(timer->LifeAmount(), 0);
}

TEST_F(WheelTest, TheBackButtonLeavesWithoutATurn) {
    Open(1);
    ASSERT_TRUE(Tap("backButton"));
    EXPECT_EQ(world().activeSceneName(), "InMenuV2");
    EXPECT_EQ(Count("button"), 1);
    EXPECT_EQ(profile().Coins(), 0);
}

}  // namespace
