// The spin wheel: what each drawn sector pays, that the prize shown under the pointer is the one
// paid, the token a turn spends, and the free turn a rewarded video buys.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "content/screens_content.h"
#include "profile/time_manager.h"
#include "screens/ui_manager_spin_game.h"
#include "tests/screens/screens_fixture.h"

namespace {

using hopper::Crypto;
using hopper::UIManagerSpinGame;
using Const = hopper::Helper::Const;

const float kSectors[8] = {45, 90, 135, 180, 225, 270, 315, 360};

// The sector a seed gives the turn: the visit's second draw from the menus' stream (the first only
// sets the wheel's look).
int TurnDraw(uint64_t seed) {
    engine::Random::InitState(seed);
    engine::Random::Menus().Range(0, 8);
    return engine::Random::Menus().Range(0, 8);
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
    // The next visit's turn spends a token again (a minute later: a full record saved this very
    // second still counts the token as on its way).
    Restart();
    now_ += std::chrono::minutes(1);
    Open(SeedBySector().begin()->second);
    ASSERT_TRUE(Tap("spinButton"));
    Seconds(2.2f);
    EXPECT_EQ(timer->LifeAmount(), 0);
}

// Whatever the player does once the wheel turns, the token is gone and the prize is in the purse.
TEST_F(WheelTest, OnceItTurnsTheTokenIsSpentAndThePrizePaidWhateverIsTapped) {
    const auto [sector, seed] = *SeedBySector().rbegin();  // 360: fifteen coins
    ASSERT_EQ(kSectors[sector], 360.0f);
    enum class During { Nothing, Back, SpinAgain, LeaveTheApp };
    for (During during : {During::Nothing, During::Back, During::SpinAgain, During::LeaveTheApp}) {
        SCOPED_TRACE(static_cast<int>(during));
        NewInstall();
        Open(seed);
        ASSERT_TRUE(Tap("spinButton"));
        Seconds(0.5f);
        switch (during) {
            case During::Nothing:
                break;
            case During::Back:
                Tap("backButton");
                break;
            case During::SpinAgain:
                game->TurnWheel();
                break;
            case During::LeaveTheApp:
                Restart();
                Crypto::Init();
                break;
        }
        if (during != During::LeaveTheApp) {
            EXPECT_EQ(world().activeSceneName(), "") << "no way out while it turns";
            Seconds(2.0f);
            EXPECT_TRUE(Shown("panelRewardAnimation"));
            ASSERT_TRUE(Tap("continueButton"));
            EXPECT_EQ(world().activeSceneName(), "InMenuV2");
        }
        EXPECT_EQ(Crypto::GetInt(Const::KEY_COIN(), -1), 15);
        EXPECT_NE(Crypto::GetString(Const::KEY_SPIN_COUNTER()).find("?0?1?60"), std::string::npos);
    }
}

TEST_F(WheelTest, WithoutATokenOrAFreeSpinTheWheelStaysStillAndPaysNothing) {
    Open(1);
    timer->UseLife();  // the only token went on an earlier visit, at 10:00
    Restart();
    now_ += std::chrono::minutes(1);
    Open(1);
    EXPECT_FALSE(Shown("spinButton"));
    EXPECT_TRUE(Shown("panelNoSpin"));
    EXPECT_EQ(TextOf("textNoSpin"), "Next spin in 59:00");
    game->TurnWheel();  // however it is asked
    Seconds(2.5f);
    EXPECT_FALSE(game->_isStarted);
    EXPECT_FALSE(Shown("panelRewardAnimation"));
    EXPECT_EQ(profile().Coins(), 0);
    EXPECT_EQ(Count("spinWheel"), 0);
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](auto& e) { return e["event"] == "spin"; }));
    // The token comes back while the player waits: the wheel can turn again.
    now_ = engine::MakeLocalTime(2026, 12, 22, 11, 0, 0) + std::chrono::milliseconds(500);
    Frames(2);
    EXPECT_TRUE(Shown("spinButton"));
    EXPECT_FALSE(Shown("panelNoSpin"));
    ASSERT_TRUE(Tap("spinButton"));
    Seconds(2.2f);
    EXPECT_TRUE(Shown("panelRewardAnimation"));
}

TEST_F(WheelTest, TheSpinEventSaysWhetherATokenWasSpent) {
    for (bool video : {false, true}) {
        SCOPED_TRACE(video);
        NewInstall();
        Open(1);
        if (video) {
            profile().isSpinFree = true;
            ads->dontRemoveTimeInSpin = true;
        }
        ASSERT_TRUE(Tap("spinButton"));
        auto spin = std::find_if(events.begin(), events.end(), [](auto& e) { return e["event"] == "spin"; });
        ASSERT_NE(spin, events.end());
        EXPECT_EQ((*spin)["tokenSpent"], !video);
        EXPECT_EQ((*spin)["freeSpin"], video);
        EXPECT_EQ(timer->LifeAmount(), video ? 1 : 0);
    }
}

TEST_F(WheelTest, TheBackButtonLeavesWithoutATurn) {
    Open(1);
    ASSERT_TRUE(Tap("backButton"));
    EXPECT_EQ(world().activeSceneName(), "InMenuV2");
    EXPECT_EQ(Count("button"), 1);
    EXPECT_EQ(profile().Coins(), 0);
}

// The ways onto the wheel, each with and without a token in hand, and a player who taps everything
// while it turns: what is paid and what is stored.
class WheelEntryTest : public screenstest::ScreensTest {
protected:
    enum class Entry { MainMenu, OlderMenu, Video };
    void OpenAt(Entry entry, int tokens) {
        AddManagers(30);
        profile().firstLoadingSplash = false;
        world().RegisterScene("InMenuV2", [](engine::World& w) {
            AddTimer(w);
            hopper::content::AddMenuV2(w);
        });
        world().RegisterScene("InMenu", [](engine::World& w) {
            AddTimer(w);
            hopper::content::AddMenu(w);
        });
        world().RegisterScene("InSpin", [](engine::World& w) {
            AddTimer(w);
            hopper::content::AddSpin(w);
        });
        world().LoadSceneImmediate(entry == Entry::OlderMenu ? "InMenu" : "InMenuV2");
        if (tokens == 0) hopper::TimeManager::Instance->UseLife();  // spent on an earlier visit
        Frames(1);
        events.clear();
        now_ += std::chrono::seconds(1);  // the player looks for a moment before tapping
        switch (entry) {
            case Entry::MainMenu:
            case Entry::OlderMenu:
                Tap("btnSpin");
                break;
            case Entry::Video:  // a "BonusSpin" video watched to its end
                ads->placement = "BonusSpin";
                ads->rewardVideo = true;
                ads->HandleShowResult(engine::ShowResult::Finished);
                break;
        }
        Frames(1);
        // Real clocks move on: a record saved full in this very millisecond reads back a moment
        // short, and the token is back a frame later (so after every scene change here).
        now_ += std::chrono::milliseconds(500);
        Frames(1);
    }
    // Every button of the wheel, again and again, during and after the turn.
    void TapEverything() {
        for (int i = 0; i < 3; ++i) {
            Tap("spinButton");
            Seconds(0.3f);
            Tap("backButton");
            if (auto* g = world().FindObjectOfType<UIManagerSpinGame>()) g->TurnWheel();
        }
        Seconds(2.5f);
        now_ += std::chrono::seconds(4);  // the wall clock too
        Tap("continueButton");
        Frames(1);
        now_ += std::chrono::milliseconds(500);
        Frames(1);
    }
    static void AddTimer(engine::World& w) {
        w.CreateGameObject("TimeManager").AddComponent<hopper::TimeManager>();
    }
    std::vector<nlohmann::json> Spins() const {
        std::vector<nlohmann::json> out;
        for (const auto& e : events)
            if (e["event"] == "spin") out.push_back(e);
        return out;
    }
};

TEST_F(WheelEntryTest, OnlyATokenOrAWatchedVideoTurnsTheWheelAndItPaysOnce) {
    struct Cell {
        Entry entry;
        int tokens;
        bool turns;       // the wheel turned (once) and paid its prize
        int tokensAfter;  // what the stored record holds
    };
    const Cell cells[] = {{Entry::MainMenu, 0, false, 0},  {Entry::MainMenu, 1, true, 0},
                          {Entry::OlderMenu, 0, false, 0}, {Entry::OlderMenu, 1, true, 0},
                          {Entry::Video, 0, true, 0},      {Entry::Video, 1, true, 1}};
    for (const Cell& c : cells) {
        SCOPED_TRACE(testing::Message() << "entry " << static_cast<int>(c.entry) << ", tokens " << c.tokens);
        NewInstall();
        OpenAt(c.entry, c.tokens);
        EXPECT_EQ(world().activeSceneName() == "InSpin", c.turns);
        TapEverything();
        auto spins = Spins();
        ASSERT_EQ(spins.size(), c.turns ? 1u : 0u);
        const int prize = c.turns ? spins[0]["prize"].get<int>() : 0;
        if (c.turns) {
            EXPECT_EQ(spins[0]["tokenSpent"], c.entry != Entry::Video);
            EXPECT_EQ(spins[0]["freeSpin"], c.entry == Entry::Video);
            EXPECT_EQ(spins[0]["coins"], 30 + prize);
        }
        EXPECT_EQ(Crypto::GetInt(Const::KEY_COIN(), -1), 30 + prize);
        EXPECT_EQ(hopper::TimeManager::Instance->LifeAmount(), c.tokensAfter);
        const std::string record = Crypto::GetString(Const::KEY_SPIN_COUNTER());
        EXPECT_NE(record.find("?" + std::to_string(c.tokensAfter) + "?1?60"), std::string::npos) << record;
    }
}

}  // namespace
