// What the main menu and the character screen offer for the current character (play, unlock or
// locked, and the price line) at, above and below its price, and what choosing and buying do.
#include <algorithm>
#include <chrono>

#include "content/screens_content.h"
#include "engine/application.h"
#include "engine/game_services.h"
#include "flow/run_options.h"
#include "services/local_game_services.h"
#include "screens/ui_manager_character.h"
#include "screens/ui_manager_menu_v2.h"
#include "tests/screens/screens_fixture.h"

namespace {

using hopper::Crypto;
using Const = hopper::Helper::Const;

// What a screen offers, as one value: the defaulted comparison covers the three button flags and
// the price line, so a single EXPECT_EQ checks them together and a wrong pairing cannot slip
// through.
struct Offer {
    bool select, unlock, lock;
    std::string price;
    bool operator==(const Offer&) const = default;
};
// GoogleTest prints both sides of a failed comparison with this; the flags come out as 1 or 0. It
// has to stay in the same namespace as Offer to be found.
std::ostream& operator<<(std::ostream& o, const Offer& f) {
    return o << "{select " << f.select << ", unlock " << f.unlock << ", lock " << f.lock << ", \"" << f.price
             << "\"}";
}

// The two screens have their own expected offers, so a case can let them differ. Tests that only
// need Open leave both empty.
struct Case {
    int character;  // 0 hen (free), 1 cat (100 coins), 2 owl (mystery box, with an info panel)
    int coins;
    bool won;  // the character's unlock entry is stored
    Offer menu, screen;
};

class MenuTest : public screenstest::ScreensTest {
protected:
    // The managers come first, because profile() and the coin entry need them, and the screen
    // last, because it shows what was set before it. Clearing firstLoadingSplash keeps the splash
    // panel from opening over the main menu. The closing frame lets the screen fill in its buttons
    // and labels.
    void Open(bool mainMenu, const Case& c) {
        AddManagers(c.coins, c.character);
        // The entry is keyed by the upper-case name, so "cat" is stored under KEY_CONVERT("CAT"),
        // the entry a purchase writes.
        if (c.won) Crypto::SetInt(Const::KEY_CONVERT(hopper::UpperName(characters[c.character].name)), 1);
        AddTimer();
        profile().firstLoadingSplash = false;
        if (mainMenu)
            hopper::content::AddMenuV2(world());
        else
            hopper::content::AddCharacterScreen(world());
        Frames(1);
    }
    // A missing price label gives the text "<no label priceText>", which fails the comparison
    // instead of crashing the test.
    Offer Seen() { return {Shown("btnSelect"), Shown("btnUnlock"), Shown("btnLock"), TextOf("priceText")}; }
};

TEST_F(MenuTest, TheOfferFollowsTheKindOfCharacterAndTheCoins) {
    // The cat costs 100, so 99 coins leave it locked while 100 and 101 both offer the purchase:
    // the exact price is enough. The owl's 5000 coins are well above its price of 1000, which
    // shows that its lock does not depend on coins.
    const Case cases[] = {
        {0, 0, false, {true, false, false, "FREE"}, {true, false, false, "FREE"}},
        {1, 99, false, {false, false, true, "100"}, {false, false, true, "100"}},
        {1, 100, false, {false, true, false, "100"}, {false, true, false, "100"}},
        {1, 101, false, {false, true, false, "100"}, {false, true, false, "100"}},
        {1, 0, true, {true, false, false, "100"}, {true, false, false, "100"}},
        // A mystery-box character cannot be bought, whatever the coins; once won it is a gift.
        {2, 5000, false, {false, false, true, "?"}, {false, false, true, "?"}},
        {2, 0, true, {true, false, false, "GIFT"}, {true, false, false, "GIFT"}},
    };
    for (const Case& c : cases) {
        for (bool mainMenu : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << (mainMenu ? "menu" : "character screen") << ", character " << c.character << ", "
                         << c.coins << " coins" << (c.won ? ", won" : ""));
            // Every pass needs an empty store and a new world; otherwise unlock entries would
            // carry over and Open would add a second set of managers beside the first.
            NewInstall();
            Open(mainMenu, c);
            EXPECT_EQ(Seen(), mainMenu ? c.menu : c.screen);
            EXPECT_EQ(TextOf("characterNameText"), hopper::UpperName(characters[c.character].name));
            if (mainMenu) {
                // The info button is there for a character that is still to be won.
                EXPECT_EQ(Shown("btnInfo"), c.character == 2 && !c.won);
                // The caption is compared for each cat case, even those where the button is
                // hidden, since TextOf also reads inactive labels.
                if (c.character == 1) {
                    EXPECT_EQ(TextOf("btnUnlock"), "UNLOCK");
                }
            } else {
                EXPECT_EQ(TextOf("totalCoins"), std::to_string(c.coins));
            }
        }
    }
}

// The cat is still a coin character at 100 and the player has 500, so only the info flag can
// explain the lock and the "?" in place of the price.
TEST_F(MenuTest, ACoinCharacterWithInfoIsNotForSaleOnTheCharacterScreen) {
    // This must precede Open, where AddManagers copies the flag into the character's template.
    // Each test gets its own fixture, so the change ends with this test.
    characters[1].enableInfo = true;
    Open(false, {1, 500, false, {}, {}});
    // The parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(Seen(), (Offer{false, false, true, "?"}));
}

// Starting from 130 coins, the cat's price of 100 leaves 30, so a purchase that emptied the purse
// or charged twice would show.
TEST_F(MenuTest, BuyingSpendsThePriceTintsTheFigureAndOffersPlay) {
    for (bool mainMenu : {true, false}) {
        SCOPED_TRACE(mainMenu ? "menu" : "character screen");
        NewInstall();
        Open(mainMenu, {1, 130, false, {}, {}});
        ASSERT_TRUE(Tap("btnUnlock"));
        EXPECT_EQ(profile().Coins(), 30);
        EXPECT_EQ(Crypto::GetInt(Const::KEY_CONVERT("CAT"), 0), 1);
        EXPECT_TRUE(Shown("btnSelect"));
        EXPECT_FALSE(Shown("btnUnlock"));
        // NewInstall clears the event log, so the count covers this pass alone: one purchase, one
        // sound.
        EXPECT_EQ(Count("unlock"), 1);
        // Looking up CharacterCarousel finds the component on either screen, so one check serves
        // both. White, all four parts at 1, leaves the figure's own colours unchanged.
        auto* screen = world().FindObjectOfType<hopper::CharacterCarousel>();
        EXPECT_EQ(screen->currentCharacter->GetComponent<engine::MeshRenderer>()->material().color(),
                  glm::vec4(1.0f));
        if (!mainMenu) {
            // The total gets one more frame, so the check does not depend on the label changing in
            // the same frame as the purchase.
            Frames(1);
            EXPECT_EQ(TextOf("totalCoins"), "30");
        }
    }
}

TEST_F(MenuTest, ChoosingStoresTheCharacterAndOpensItsScene) {
    for (bool mainMenu : {true, false}) {
        NewInstall();
        Open(mainMenu, {0, 0, false, {}, {}});
        // The tap is the left operand, so it is tried on both screens, but only the main menu must
        // have a button to hit.
        ASSERT_TRUE(Tap("btnNext") || !mainMenu);
        // Half a second is 30 frames, time for the change of character to settle before the
        // buttons are read.
        Seconds(0.5f);
        if (mainMenu) {
            // The cat is locked: choosing waits for a character the player has.
            EXPECT_FALSE(Shown("btnSelect"));
            ASSERT_TRUE(Tap("btnPrev"));
            Seconds(0.5f);
        }
        ASSERT_TRUE(Tap("btnSelect"));
        // The hen's index is 0, so the fallback is -1: a selection that was never stored cannot
        // pass for the hen.
        EXPECT_EQ(Crypto::GetInt(Const::KEY_CHARACTER_SELECTED(), -1), 0);
        EXPECT_EQ(world().activeSceneName(), mainMenu ? "InGame" : "InMenu");
    }
}

// The main menu's TODAY button reads the day as it is: left open over midnight (UTC), it offers the
// new day's board (nothing played on it yet, a whole day to go), and it plays today's board while
// PLAY plays a fresh one.
TEST_F(MenuTest, TodaysBoardTurnsAtMidnightWhileTheMenuIsOpen) {
    using namespace std::chrono;
    sys_time<milliseconds> utc = sys_days{2026y / December / 24} + hours{23} + minutes{58} + seconds{30};
    engine::Clock::SetUtcSourceForTests([&] { return utc; });
    hopper::InstallLocalGameServices();
    Open(true, {0, 0, false, {}, {}});
    EXPECT_EQ(TextOf("textTodayBest"), "Not played yet");
    ASSERT_TRUE(hopper::LocalGameServices::Installed()->RecordDayScore("daily-2026-12-24", 12));
    Frames(1);
    EXPECT_EQ(TextOf("textTodayBest"), "Best 12");
    EXPECT_EQ(TextOf("textTodayTime"), "1m left");
    utc += minutes{1};
    Frames(1);
    EXPECT_EQ(TextOf("textTodayTime"), "<1m left");
    EXPECT_EQ(TextOf("textTodayBest"), "Best 12");
    utc += minutes{1};
    Frames(1);
    EXPECT_EQ(TextOf("textTodayBest"), "Not played yet") << "a new day's board";
    EXPECT_EQ(TextOf("textTodayTime"), "23h 59m left");

    ASSERT_TRUE(Tap("btnToday"));
    EXPECT_EQ(world().activeSceneName(), "InGame");
    EXPECT_TRUE(hopper::RunOptions::Get().todayChosen);
    hopper::RunOptions::Get().boardSeed = 5;  // as a watched run's board would have left it
    world().LoadSceneImmediate("InMenuV2");
    Open(true, {0, 0, false, {}, {}});
    ASSERT_TRUE(Tap("btnSelect"));
    EXPECT_FALSE(hopper::RunOptions::Get().todayChosen);
    EXPECT_FALSE(hopper::RunOptions::Get().boardSeed.has_value());
    engine::Clock::SetUtcSourceForTests({});
    engine::Social::SetService(nullptr);
}

// One menu is followed through its states: a token in hand, none left with ads ready, and the free
// spin already taken. Each change needs a frame before the button and timer show it.
TEST_F(MenuTest, TheSpinButtonFollowsTheTokensAndOffersAFreeSpinWhenNoneIsLeft) {
    AddManagers();
    auto& timer = AddTimer();
    profile().firstLoadingSplash = false;
    hopper::content::AddMenuV2(world());
    Frames(1);
    auto* menu = world().FindObjectOfType<hopper::UIManagerMenuV2>();
    EXPECT_EQ(Object("btnSpin")->GetComponent<engine::ui::Image>()->sprite, menu->spriteSpinEnable);
    EXPECT_FALSE(Shown("textTimer"));
    EXPECT_FALSE(Shown("btnReward"));
    // A new install starts with a single token, and this spends it. The ads flag is then set by
    // hand, because the reward button also waits for the ads.
    timer.UseLife();
    ads->initialized = true;
    Frames(1);
    EXPECT_EQ(Object("btnSpin")->GetComponent<engine::ui::Image>()->sprite, menu->spriteSpinDisable);
    EXPECT_TRUE(Shown("textTimer"));
    EXPECT_TRUE(Shown("btnReward"));
    // Without a token the wheel stays shut and says how long to wait.
    ASSERT_TRUE(Tap("btnSpin"));
    EXPECT_TRUE(Shown("panelSpinInfoTime"));
    // An empty scene name means that no scene was opened, so the tap led to the panel alone.
    EXPECT_EQ(world().activeSceneName(), "");
    ASSERT_TRUE(Tap("btnCloseSpinInfoTime"));
    EXPECT_FALSE(Shown("panelSpinInfoTime"));
    ASSERT_TRUE(Tap("btnReward"));
    EXPECT_TRUE(Shown("panelSpinInfoFree"));
    ASSERT_TRUE(Tap("btnNoSpinInfoFree"));
    EXPECT_FALSE(Shown("panelSpinInfoFree"));
    // Once the free spin is used up, the offer goes.
    profile().isFreeSpinTaken = true;
    Frames(1);
    EXPECT_FALSE(Shown("btnReward"));
}

TEST_F(MenuTest, EscapeTogglesTheExitPanelAndByeLeaves) {
    AddManagers();
    AddTimer();
    hopper::content::AddMenuV2(world());
    Frames(1);
    EXPECT_TRUE(Shown("panelSplash"));
    Seconds(3.1f);
    EXPECT_FALSE(Shown("panelSplash"));
    EXPECT_FALSE(profile().firstLoadingSplash);
    // The fixture's taps and blank frames never set escape, so the frame is built here. It
    // replaces the whole input, which is why the screen size must be given again.
    auto escape = [&] {
        engine::InputFrame f;
        f.screenWidth = screenstest::kW;
        f.screenHeight = screenstest::kH;
        f.escapeDown = true;
        engine::Input::SetFrame(f);
        world().Frame(1.0 / 60.0);
    };
    escape();
    EXPECT_TRUE(Shown("panelExit"));
    escape();
    EXPECT_FALSE(Shown("panelExit"));
}

// "BYE" ends the app where it can; elsewhere the menu starts over, which closes the panel.
TEST_F(MenuTest, ByeQuitsWhereTheAppCanAndOtherwiseStartsTheMenuOver) {
    struct Menu {
        bool main;
        const char* escapeOpens;
        const char* bye;
        const char* startsOver;
    };
    for (const Menu& m : {Menu{true, "panelExit", "btnYesExit", "InMenuV2"},
                          Menu{false, "panelQuitInfo", "btnYesQuitInfo", "InMenu"}}) {
        for (bool canQuit : {true, false}) {
            SCOPED_TRACE(testing::Message() << m.bye << (canQuit ? " on a desktop" : " in a browser"));
            NewInstall();
            engine::Application::SetCanQuit(canQuit);
            AddManagers();
            AddTimer();
            profile().firstLoadingSplash = false;
            if (m.main)
                hopper::content::AddMenuV2(world());
            else
                hopper::content::AddMenu(world());
            Frames(1);
            engine::InputFrame f;
            f.screenWidth = screenstest::kW;
            f.screenHeight = screenstest::kH;
            f.escapeDown = true;
            engine::Input::SetFrame(f);
            world().Frame(1.0 / 60.0);
            ASSERT_TRUE(Shown(m.escapeOpens));
            const int clicks = Count("button");
            ASSERT_TRUE(Tap(m.bye));
            EXPECT_EQ(Count("button"), clicks + 1);
            EXPECT_EQ(engine::Application::QuitRequested(), canQuit);
            const bool said =
                std::any_of(events.begin(), events.end(), [](auto& e) { return e["event"] == "quit"; });
            EXPECT_EQ(said, canQuit);
            EXPECT_EQ(world().activeSceneName(), canQuit ? "" : m.startsOver);
        }
    }
}

// Both menus open the wheel only with a token; without one they say how long to wait.
TEST_F(MenuTest, NeitherMenuOpensTheWheelWithoutAToken) {
    for (bool mainMenu : {true, false}) {
        for (int tokens : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << (mainMenu ? "main menu" : "older menu") << ", tokens " << tokens);
            NewInstall();
            AddManagers();
            auto& timer = AddTimer();
            if (tokens == 0) timer.UseLife();
            profile().firstLoadingSplash = false;
            if (mainMenu)
                hopper::content::AddMenuV2(world());
            else
                hopper::content::AddMenu(world());
            Frames(1);
            ASSERT_TRUE(Tap("btnSpin"));
            EXPECT_EQ(world().activeSceneName(), tokens ? "InSpin" : "");
            EXPECT_EQ(Shown("panelSpinInfoTime"), tokens == 0);
            // With a token the wheel's scene has been opened; what follows concerns only the menu
            // that stayed.
            if (tokens) continue;
            // The video's free spin is offered only once the ads are up, and only once.
            EXPECT_FALSE(Shown("btnReward"));
            ads->initialized = true;
            Frames(1);
            EXPECT_TRUE(Shown("btnReward"));
            profile().isFreeSpinTaken = true;
            Frames(1);
            EXPECT_FALSE(Shown("btnReward"));
        }
    }
}

}  // namespace
