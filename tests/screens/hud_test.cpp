// The run's HUD as a player meets it: the game-over panel and its bonus offer, pausing, the
// tutorial, the announcement of a mystery box, and taps that must reach the player.
#include "content/screens_content.h"
#include "content/screens_kit.h"
#include "flow/game_manager.h"
#include "profile/mystery_box.h"
#include "screens/ui_manager_game.h"
#include "services/comfort.h"
#include "tests/screens/screens_fixture.h"

namespace {

using hopper::GameManager;
using hopper::GameState;

// An ad client whose rewarded video is always ready and ends at once with `result`.
class InstantAds : public engine::AdService {
public:
    explicit InstantAds(engine::ShowResult r) : result(r) {}
    void Initialize(const std::string&, bool) override {}
    bool IsInitialized() const override { return true; }
    bool IsReady(const std::string&) const override { return true; }
    void Show(const std::string&, Callback done) override { done(result); }
    engine::ShowResult result;
};

class HudTest : public screenstest::ScreensTest {
protected:
    void OpenHud(int coins = 0) {
        AddManagers(coins);
        hopper::content::AddHud(world());
        Frames(1);
    }
    void GameOver(int score, int runCoins) {
        GameManager::OnGameStateChanged.Raise(GameState::GameOver, score, runCoins);
    }
    bool OverWidget(glm::vec2 p) {
        engine::InputFrame f;
        f.screenWidth = screenstest::kW;
        f.screenHeight = screenstest::kH;
        f.touches.push_back({0, p, engine::TouchPhase::Began});
        engine::Input::SetFrame(f);
        return engine::EventSystem::IsPointerOverGameObject(0);
    }
    glm::vec2 CentreOf(const std::string& name) {
        auto at = engine::ui::UISystem::Locate(world(), name);
        EXPECT_TRUE(at) << name;
        return at.value_or(glm::vec2(-1));
    }
};

TEST_F(HudTest, GameOverOffersTheBonusOnlyForThreeCoinsAndAReadyAdService) {
    struct Case {
        int coins;
        bool adsUp;
        bool offered;
    };
    for (Case c : {Case{0, true, false}, Case{2, true, false}, Case{3, true, true}, Case{9, true, true},
                   Case{3, false, false}, Case{9, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.coins << " coins, ads " << (c.adsUp ? "up" : "down"));
        Restart();
        OpenHud();
        ads->initialized = c.adsUp;
        EXPECT_TRUE(Shown("panelInGame"));
        GameOver(17, c.coins);
        EXPECT_FALSE(Shown("panelInGame"));
        EXPECT_TRUE(Shown("panelGameOver"));
        EXPECT_EQ(TextOf("textScoreGameOver"), "17");
        EXPECT_EQ(Shown("panelRewardGameOver"), c.offered);
        EXPECT_EQ(TextOf("textCoinGameOver"), "Bonus Coin 5");
    }
}

// Another run straight from the game-over panel, as the Space key gives one; or home.
TEST_F(HudTest, TheGameOverPanelOffersAnotherRunBesideTheWayHome) {
    for (auto [button, scene] : {std::pair{"btnRetry", "InGame"}, std::pair{"btnContinue", "InMenuV2"}}) {
        SCOPED_TRACE(button);
        Restart();
        world().LoadSceneImmediate("InGame");
        OpenHud();
        EXPECT_FALSE(Shown(button)) << "only once the run is over";
        GameOver(5, 0);
        Seconds(2.0f);  // the panel is in place
        int loads = 0;
        // Lambdas may not capture structured bindings on every compiler.
        const std::string expected = scene;
        world().sceneLoaded.Add([&](const std::string& name) { loads += name == expected; });
        ASSERT_TRUE(Tap(button));
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(world().activeSceneName(), scene);
        EXPECT_EQ(Count("button"), 1);
    }
}

// The panel is there from the moment the run is over, but the card waits below the screen for
// about a second, so the death on the board is what the player sees first.
TEST_F(HudTest, TheGameOverCardLeavesTheDeathInViewForASecondThenSlidesIn) {
    OpenHud();
    GameOver(17, 0);
    EXPECT_TRUE(Shown("panelGameOver"));
    auto* card = Object("panelGameOver")
                     ->transform()
                     .Find("card")
                     ->gameObject()
                     .GetComponent<engine::ui::RectTransform>();
    auto* veil =
        Object("panelGameOver")->transform().GetChild(0)->gameObject().GetComponent<engine::ui::Image>();
    ASSERT_TRUE(card && veil);
    Seconds(0.3f);
    EXPECT_LT(card->screenMax.y, 0.0f) << "still below the screen";
    EXPECT_FLOAT_EQ(veil->color.a, 0.0f) << "the board is not dimmed yet";
    Seconds(1.2f);
    EXPECT_NEAR(card->screenCenter().x, screenstest::kW / 2.0f, 1.0f);
    EXPECT_NEAR(card->screenCenter().y, screenstest::kH / 2.0f, 1.0f) << "in its place";
    EXPECT_GT(veil->color.a, 0.5f);
}

TEST_F(HudTest, ANewBestScoreGetsItsMomentOnTheCard) {
    struct Case {
        int best, score;
        bool badge;
    };
    for (Case c : {Case{10, 17, true}, Case{17, 17, false}, Case{20, 17, false}, Case{0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "best " << c.best << ", run " << c.score);
        Restart();
        AddManagers();
        hopper::Crypto::SetInt(hopper::Helper::Const::KEY_BEST_SCORE(), c.best);
        hopper::content::AddHud(world());
        Frames(1);
        hopper::Crypto::SetInt(hopper::Helper::Const::KEY_BEST_SCORE(),
                               std::max(c.best, c.score));  // the run's hops
        GameOver(c.score, 0);
        Seconds(0.5f);
        auto* badge = Object("newBest")->GetComponent<hopper::content::kit::NewBestBadge>();
        ASSERT_NE(badge, nullptr);
        EXPECT_FALSE(badge->shown()) << "not before the card has arrived";
        Seconds(1.5f);
        EXPECT_EQ(badge->shown(), c.badge);
        EXPECT_EQ(Shown("scoreCaption"), !c.badge) << "the badge stands where the caption was";
    }
}

TEST_F(HudTest, AWatchedBonusVideoPaysFiveCoinsAndClosesTheOffer) {
    for (auto result : {engine::ShowResult::Skipped, engine::ShowResult::Finished}) {
        Restart();
        engine::Ads::SetService(std::make_unique<InstantAds>(result));
        OpenHud(20);
        ads->initialized = true;
        GameOver(4, 3);
        ASSERT_TRUE(Tap("btnReward"));
        const bool paid = result == engine::ShowResult::Finished;
        EXPECT_EQ(profile().Coins(), paid ? 25 : 20);
        EXPECT_EQ(Shown("panelRewardGameOver"), !paid);
        EXPECT_EQ(TextOf("textCoinGameOver"), "Bonus Coin 5") << "the bonus leaves the texts alone";
    }
}

TEST_F(HudTest, PausingTwiceRestoresTimeAndHidesThePanel) {
    OpenHud();
    ASSERT_TRUE(Tap("btnPause"));
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    EXPECT_TRUE(Shown("panelPause"));
    Tap("btnPause");
    EXPECT_EQ(engine::Time::timeScale(), 0.0f) << "the veil covers the pause button";
    ASSERT_TRUE(Tap("btnResume"));
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(Shown("panelPause"));
    EXPECT_GE(Count("button"), 2);
    // Leaving from the pause goes to the main menu.
    ASSERT_TRUE(Tap("btnPause"));
    ASSERT_TRUE(Tap("btnBackToMenu"));
    EXPECT_EQ(world().activeSceneName(), "InMenuV2");
}

// Leaving the app mid-run opens the pause panel; coming back leaves it open for the player's tap.
// Before the first hop and after the run there is nothing to pause.
TEST_F(HudTest, LeavingTheAppMidRunPausesItUntilThePlayerResumes) {
    OpenHud();
    world().ApplicationPause(true);
    world().ApplicationPause(false);
    EXPECT_FALSE(Shown("panelPause")) << "before the run starts";
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);

    GameManager::OnGameStateChanged.Raise(GameState::Playing, 0, 0);
    world().ApplicationPause(true);
    EXPECT_TRUE(Shown("panelPause"));
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    world().ApplicationPause(false);
    EXPECT_TRUE(Shown("panelPause")) << "still paused when the player is back";
    world().ApplicationPause(true);  // away again while paused: still one pause
    ASSERT_TRUE(Tap("btnResume"));
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(Shown("panelPause"));

    GameOver(3, 0);
    world().ApplicationPause(true);
    EXPECT_FALSE(Shown("panelPause")) << "after the run";
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

TEST_F(HudTest, ClosingTheTutorialIsStoredAtOnceAndHoldsForTheNextRun) {
    OpenHud();
    EXPECT_TRUE(Shown("panelInfoTutorial"));
    GameManager::OnGameStateChanged.Raise(GameState::Playing, 0, 0);
    EXPECT_FALSE(Shown("panelTutorial"));
    EXPECT_TRUE(Shown("panelInfoTutorial")) << "the first hop leaves it up until it is closed";
    ASSERT_TRUE(Tap("btnCloseInfoTutorial"));
    EXPECT_FALSE(Shown("panelInfoTutorial"));
    EXPECT_TRUE(hopper::Crypto::GetBool(hopper::Helper::Const::KEY_TUTORIAL(), false));
    Restart();
    OpenHud();
    EXPECT_FALSE(Shown("panelInfoTutorial"));
    EXPECT_TRUE(Shown("panelTutorial"));
    GameManager::OnGameStateChanged.Raise(GameState::Playing, 0, 0);
    EXPECT_FALSE(Shown("panelTutorial"));
}

TEST_F(HudTest, ScoreAndCoinLabelsFollowTheRunAndLetTapsThrough) {
    OpenHud();
    // The two taps of a scripted run, on either half, reach the player even with the tutorial up.
    EXPECT_FALSE(OverWidget({screenstest::kW / 4.0f, screenstest::kH / 2.0f}));
    EXPECT_FALSE(OverWidget({3.0f * screenstest::kW / 4.0f, screenstest::kH / 2.0f}));
    GameManager::OnGameStateChanged.Raise(GameState::Playing, 0, 0);
    EXPECT_EQ(TextOf("textScore"), "0") << "the scene's text until the first hop";
    GameManager::OnUpdateScore.Raise(12);
    GameManager::OnUpdateCoin.Raise(3);
    EXPECT_EQ(TextOf("textScore"), "12");
    EXPECT_EQ(TextOf("textCoin"), "3");
    EXPECT_FALSE(OverWidget(CentreOf("textScore")));
    EXPECT_FALSE(OverWidget(CentreOf("textCoin")));
    EXPECT_TRUE(OverWidget(CentreOf("btnPause")));
}

TEST_F(HudTest, AMysteryBoxIsAnnouncedForThreeSecondsOfGameTime) {
    OpenHud();
    hopper::MisteryBox box;
    box.descMisteryBox = "Hop 50 with the Hen";
    box.rewardInfo = "+10 coins";
    hopper::GlobalManager::OnMisteryBoxOpened.Raise(box);
    EXPECT_TRUE(Shown("panelMysteryBox"));
    EXPECT_EQ(TextOf("textMsyteryBox"), "Hop 50 with the Hen");
    EXPECT_EQ(TextOf("textRewardInfo"), "+10 coins");
    ASSERT_TRUE(Tap("btnPause"));
    Seconds(5);
    EXPECT_TRUE(Shown("panelMysteryBox")) << "a pause freezes the announcement";
    ASSERT_TRUE(Tap("btnResume"));
    Seconds(2.7f);
    EXPECT_TRUE(Shown("panelMysteryBox"));
    Seconds(0.4f);
    EXPECT_FALSE(Shown("panelMysteryBox"));
}


// The game-over card rises into place; for a player who asked for less motion it fades in where it
// rests instead, in the same time.
TEST_F(HudTest, TheGameOverCardSlidesUpOrFadesInPlaceForLessMotion) {
    for (bool calm : {false, true}) {
        SCOPED_TRACE(calm ? "reduced motion" : "full motion");
        Restart();
        AddManagers();
        hopper::Comfort::SetReducedMotion(calm);
        hopper::content::AddHud(world());
        Frames(1);
        auto* slide = Object("UI")->GetComponentInChildren<hopper::content::kit::SlideIn>(true);
        ASSERT_NE(slide, nullptr);
        auto* rect = slide->GetComponent<engine::ui::RectTransform>();
        auto* group = slide->GetComponent<engine::ui::CanvasGroup>();
        ASSERT_NE(group, nullptr);
        const glm::vec2 rest = rect->anchoredPosition;
        GameOver(5, 0);
        Frames(1);
        Seconds(1.05f);  // on its way
        if (calm) {
            EXPECT_EQ(rect->anchoredPosition, rest);
            EXPECT_GT(group->alpha, 0.1f);
            EXPECT_LT(group->alpha, 0.9f);
        } else {
            EXPECT_LT(rect->anchoredPosition.y, rest.y - 100.0f);
            EXPECT_EQ(group->alpha, 1.0f);
        }
        Seconds(1.0f);
        EXPECT_EQ(rect->anchoredPosition, rest);
        EXPECT_EQ(group->alpha, 1.0f);
    }
}

}  // namespace
