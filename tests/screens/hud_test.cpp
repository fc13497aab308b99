// The run's HUD as a player meets it: the game-over panel and its bonus offer, pausing, the
// tutorial, the announcement of a mystery box, and taps that must reach the player.
#include <set>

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
    // The callback runs before Show returns, so a tap on the bonus button goes through the whole
    // reward path at once and a test can check coins and panels straight after it.
    void Show(const std::string&, Callback done) override { done(result); }
    engine::ShowResult result;
};

class HudTest : public screenstest::ScreensTest {
protected:
    // A player who has closed the tutorial card before, unless `newcomer`.
    void OpenHud(int coins = 0, bool newcomer = false) {
        AddManagers(coins);
        if (!newcomer) hopper::Crypto::SetBool(hopper::Helper::Const::KEY_TUTORIAL(), true);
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
    // 2 and 3 coins stand on either side of the limit. The last two rows show that enough coins do
    // not help while the ad service is down.
    for (Case c : {Case{0, true, false}, Case{2, true, false}, Case{3, true, true}, Case{9, true, true},
                   Case{3, false, false}, Case{9, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.coins << " coins, ads " << (c.adsUp ? "up" : "down"));
        Restart();
        OpenHud();
        // Set after the HUD is built and before the run ends, so the offer has to follow the state
        // of the service at that later moment.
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

// The card names how the run ended, with a small picture before the words, and keeps the score and
// the best as they are. A run that ends some other way shows no such row.
TEST_F(HudTest, TheGameOverCardNamesTheCauseWithAPicture) {
    struct Case {
        const char* cause;
        const char* words;
    };
    const Case cases[] = {{"enemy", "Hit by a truck"},     {"eagle", "Taken by the eagle"},
                          {"fall", "Fell into the sea"},   {"lava", "Burnt in lava"},
                          {"spike", "Spiked"},             {"tnt", "Blown up"},
                          {"mud", "Stuck in the mud"},     {"ground", "The ground gave way"},
                          {"", nullptr}};
    std::set<const engine::ui::Sprite*> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        Restart();
        OpenHud();
        hopper::Crypto::SetInt(hopper::Helper::Const::KEY_BEST_SCORE(), 40);
        world().BeginBuild();
        auto& gm = world().CreateGameObject("GameManager").AddComponent<GameManager>();
        world().EndBuild();
        gm.score = 12;
        gm.GameOver(c.cause);
        Seconds(2.0f);
        EXPECT_EQ(Shown("panelCauseGameOver"), c.words != nullptr);
        EXPECT_EQ(TextOf("textScoreGameOver"), "12");
        EXPECT_EQ(TextOf("bestScore"), "BEST 40");
        if (!c.words) continue;
        EXPECT_EQ(TextOf("textCauseGameOver"), c.words);
        auto* picture = Object("imageCauseGameOver");
        ASSERT_TRUE(picture && picture->activeInHierarchy());
        auto* image = picture->GetComponent<engine::ui::Image>();
        ASSERT_TRUE(image->sprite);
        pictures.insert(image->sprite.get());
        // The picture stands just before the words, and the two are centred on the card together.
        engine::ui::UISystem::Layout(world());  // frames without a touch leave it to the reader
        auto* words = Object("textCauseGameOver")->GetComponent<engine::ui::RectTransform>();
        auto* art = picture->GetComponent<engine::ui::RectTransform>();
        auto* card = Object("panelGameOver")->transform().Find("card")->gameObject().GetComponent<engine::ui::RectTransform>();
        const float scale = screenstest::kW / 1080.0f;
        const float painted = engine::ui::UISystem::MeasureWidth(c.words, hopper::content::kit::kBody) * scale;
        const float textLeft = words->screenCenter().x - painted / 2.0f;
        EXPECT_LT(art->screenMax.x, textLeft);
        EXPECT_GT(art->screenMax.x, textLeft - 40.0f * scale);
        EXPECT_NEAR((art->screenMin.x + textLeft + painted) / 2.0f, card->screenCenter().x, 2.0f);
    }
    EXPECT_EQ(pictures.size(), 8u) << "a picture of its own for each cause";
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
        // The retry loads the scene that is already active, so the scene's name alone could not
        // tell a reload from a tap that did nothing. The listener is added after the first load
        // and counts only what the tap causes.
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

// The panel is there from the moment the run is over, but the card waits below the screen while
// the death plays out (1.3 s), so the death on the board is what the player sees first.
TEST_F(HudTest, TheGameOverCardLeavesTheDeathInViewThenSlidesIn) {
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
    for (float s : {0.3f, 0.9f}) {  // 0.3 s and 1.2 s after the death
        Seconds(s);
        engine::ui::UISystem::Layout(world());
        EXPECT_LT(card->screenMax.y, 0.0f) << "still below the screen";
        EXPECT_FLOAT_EQ(veil->color.a, 0.0f) << "the board is not dimmed yet";
    }
    Seconds(0.6f);
    engine::ui::UISystem::Layout(world());
    EXPECT_NEAR(card->screenCenter().x, screenstest::kW / 2.0f, 1.0f);
    EXPECT_NEAR(card->screenCenter().y, screenstest::kH / 2.0f, 1.0f) << "in its place";
    EXPECT_GT(veil->color.a, 0.5f);
}

TEST_F(HudTest, ANewBestScoreGetsItsMomentOnTheCard) {
    struct Case {
        int best, score;
        bool badge;
    };
    // Only beating the old best earns the badge: 17 against 10 does, a tie at 17 does not, and
    // neither does a first run that ends with 0.
    for (Case c : {Case{10, 17, true}, Case{17, 17, false}, Case{20, 17, false}, Case{0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "best " << c.best << ", run " << c.score);
        Restart();
        AddManagers();
        // The steps of OpenHud are written out here because the old best must be stored after the
        // managers exist and before the HUD is built.
        hopper::Crypto::SetInt(hopper::Helper::Const::KEY_BEST_SCORE(), c.best);
        hopper::content::AddHud(world());
        Frames(1);
        // By the time a run ends, the store already holds the new best. A HUD that read it only
        // then would compare 17 with 17 and see a tie, so the badge depends on the value from
        // before the run.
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
        // The 3 coins of the run only open the offer and are not added here: a finished video
        // gives 20 + 5 = 25, a skipped one leaves 20 and keeps the offer open.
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
    // The result is left unchecked on purpose, since the veil may swallow the tap. What counts is
    // the time scale: a second toggle getting through would set it back to 1.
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

    // Stands in for the first hop. From this event until the game over, leaving the app opens the
    // pause panel.
    GameManager::OnGameStateChanged.Raise(GameState::Playing, 0, 0);
    world().ApplicationPause(true);
    EXPECT_TRUE(Shown("panelPause"));
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    world().ApplicationPause(false);
    EXPECT_TRUE(Shown("panelPause")) << "still paused when the player is back";
    // If pauses were counted, the single resume below would leave the time scale at 0.
    world().ApplicationPause(true);  // away again while paused: still one pause
    ASSERT_TRUE(Tap("btnResume"));
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(Shown("panelPause"));

    GameOver(3, 0);
    world().ApplicationPause(true);
    EXPECT_FALSE(Shown("panelPause")) << "after the run";
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

// A newcomer's run waits behind the card: its veil takes every touch (so none is a hop) and the
// start hint waits too. The card goes when the finger that touched it lifts, wherever it was, and
// that is stored at once; the next run's HUD starts without it.
TEST_F(HudTest, TheTutorialTakesEveryTapUntilOneClosesItForGood) {
    const glm::vec2 left{screenstest::kW / 4.0f, screenstest::kH / 2.0f};
    const glm::vec2 right{3.0f * screenstest::kW / 4.0f, screenstest::kH / 2.0f};
    OpenHud(0, true);
    EXPECT_TRUE(Shown("panelInfoTutorial"));
    EXPECT_FALSE(Shown("panelTutorial")) << "one thing to read at a time";
    const glm::vec2 pause = CentreOf("btnPause");
    for (glm::vec2 p : {left, right, pause}) EXPECT_TRUE(OverWidget(p)) << p.x << "," << p.y;

    Press(right);
    MoveTo(right);
    MoveTo(right);
    EXPECT_TRUE(Shown("panelInfoTutorial")) << "a finger still down keeps it";
    EXPECT_FALSE(hopper::Crypto::HasKey(hopper::Helper::Const::KEY_TUTORIAL()));
    Release();
    EXPECT_FALSE(Shown("panelInfoTutorial"));
    EXPECT_TRUE(hopper::Crypto::GetBool(hopper::Helper::Const::KEY_TUTORIAL(), false)) << "stored at once";
    EXPECT_TRUE(Shown("panelTutorial")) << "then the start hint, as on any run";
    EXPECT_EQ(Count("button"), 1) << "one click sound";
    for (glm::vec2 p : {left, right}) EXPECT_FALSE(OverWidget(p)) << "taps reach the character now";

    Restart();
    OpenHud(0, true);
    EXPECT_FALSE(Shown("panelInfoTutorial"));
    EXPECT_TRUE(Shown("panelTutorial"));
    GameManager::OnGameStateChanged.Raise(GameState::Playing, 0, 0);
    EXPECT_FALSE(Shown("panelTutorial"));

    // Its own button closes it as well, once: in the first frame with no finger listed, so a
    // browser's lifting finger still meets the card.
    NewInstall();
    OpenHud(0, true);
    Press(CentreOf("btnCloseInfoTutorial"));
    ReleaseListed();
    EXPECT_TRUE(Shown("panelInfoTutorial"));
    EXPECT_TRUE(OverWidget(right));
    Frames(1);
    EXPECT_FALSE(Shown("panelInfoTutorial"));
    EXPECT_TRUE(hopper::Crypto::GetBool(hopper::Helper::Const::KEY_TUTORIAL(), false));
    EXPECT_EQ(Count("button"), 1);
}

TEST_F(HudTest, ScoreAndCoinLabelsFollowTheRunAndLetTapsThrough) {
    OpenHud();
    // The two taps of a scripted run, on either half, reach the player.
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
    // The button must claim its touch, or pausing would also count as a hop. It also shows that
    // OverWidget can answer true, which gives the false answers above their meaning.
    EXPECT_TRUE(OverWidget(CentreOf("btnPause")));
}

// The first hop with an animal owned from the start meets its unlock box at once: counted, but not
// announced over the run's first hops. The menu announces an unlock the player has just made.
TEST_F(HudTest, AnUnlockBoxMetInTheRunIsCountedQuietly) {
    OpenHud();
    hopper::MisteryBox box;
    box.IdMisteryBox = "BOX_UNLOCK_HEN";
    box.descMisteryBox = "Unlock the Hen";
    box.misteryBoxType = hopper::MisteryBoxType::UNLOCK;
    box.valueState = "HEN";
    box.misteryBoxRewardType = hopper::MisteryBoxRewardType::COIN_ONLY;
    box.rewardCoin = 10;
    profile().misteryBoxFounds.push_back(std::make_shared<hopper::MysteryData>());
    profile().misteryBoxFounds.back()->mysteryBox = std::make_shared<hopper::MisteryBox>(box);
    profile().MisteryBoxCheckV2(1, "HEN", false);
    EXPECT_EQ(profile().Coins(), 10) << "the box pays";
    EXPECT_TRUE(profile().misteryBoxFounds.back()->isTaken);
    EXPECT_FALSE(Shown("panelMysteryBox"));
    profile().MisteryBoxCheckV2(2, "HEN", false);
    EXPECT_EQ(profile().Coins(), 10) << "once";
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
    // Frames go on during the pause but game time stands still, so these five seconds use up none
    // of the three. After the resume, 2.7 s is still inside the limit and 2.7 + 0.4 = 3.1 s is
    // past it.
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
        Seconds(slide->delay + 0.05f);  // on its way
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
