/*
 * Drives AdManager against a fake ad service to check when an interstitial falls due, what a
 * rewarded video pays and how the time between ads runs. The fake records each show and holds its
 * callback, so nothing ends until a test calls Finish with a result. The fixture puts the fake and
 * the configuration in place before the manager is created, then runs one frame so that its
 * start-up work is done. Some of the manager's state is static and outlives a world, so the
 * fixture resets it by hand.
 */
#include "services/ad_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/log.h"
#include "profile/global_manager.h"
#include "services/services_config.h"
#include "tests/services/services_fixture.h"

namespace {

using engine::ShowResult;
using hopper::AdManager;

// Answers what the test says and keeps every show's callback for the test to finish.
class FakeAds final : public engine::AdService {
public:
    bool initialised = true;
    std::set<std::string> ready = {AdManager::_standardAd, AdManager::_rewardAd};
    std::vector<std::string> shown;
    std::vector<Callback> callbacks;
    std::string gameId;

    void Initialize(const std::string& id, bool testMode) override {
        gameId = id;
        EXPECT_FALSE(testMode);
    }
    bool IsInitialized() const override { return initialised; }
    bool IsReady(const std::string& p) const override { return ready.count(p) > 0; }
    void Show(const std::string& p, Callback cb) override {
        shown.push_back(p);
        callbacks.push_back(std::move(cb));
    }
    // Ends the latest show. The callback is taken off the list before it runs, so a Show made from
    // inside it can add to the list. At least one show must be waiting, since back() on an empty
    // vector is undefined.
    void Finish(ShowResult r) {
        auto cb = std::move(callbacks.back());
        callbacks.pop_back();
        cb(r);
    }
};

class AdManagerTest : public servicestest::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        auto fake = std::make_unique<FakeAds>();
        // Ownership passes to engine::Ads on the next line, so this is a borrowed pointer, good
        // only until TearDown replaces the service.
        ads_ = fake.get();
        engine::Ads::SetService(std::move(fake));
        // Statics keep their values from one test to the next in the same process.
        AdManager::lastAdTime = 0.0f;
        AdManager::hideRewardGameOver = nullptr;
        hopper::ServicesConfig config;
        config.ads.gameId = "4012873";
        hopper::InstallServicesConfig(config);
        world().RegisterScene("InSpin", [](engine::World& w) { w.CreateGameObject("Wheel"); });
        profile_ = &world().CreateGameObject("GlobalManager").AddComponent<hopper::GlobalManager>();
        manager_ = &world().CreateGameObject("AdManager").AddComponent<AdManager>();
        Frames(1);
    }
    void TearDown() override {
        // The world goes first, so its components are destroyed while the fake service is still
        // installed.
        ServicesTest::TearDown();
        engine::Ads::SetService(nullptr);
        AdManager::hideRewardGameOver = nullptr;
    }
    int Interstitials() const {
        return static_cast<int>(std::count(ads_->shown.begin(), ads_->shown.end(), AdManager::_standardAd));
    }
    FakeAds* ads_ = nullptr;
    hopper::GlobalManager* profile_ = nullptr;
    AdManager* manager_ = nullptr;
};

TEST_F(AdManagerTest, InitialisesWithTheConfiguredGameIdAndReportsInitialisedOnItsFrame) {
    EXPECT_EQ(manager_->adId, "4012873");
    EXPECT_EQ(ads_->gameId, "4012873");
    EXPECT_TRUE(manager_->initialized);
}

TEST_F(AdManagerTest, SixGameOversShowExactlyTwoInterstitialsAfterTheThirdAndSixth) {
    std::vector<int> counts;
    for (int i = 1; i <= 6; ++i) {
        manager_->ShowAd();
        counts.push_back(Interstitials());
        // Most game overs here show nothing and leave no callback, and Finish needs one.
        if (!ads_->callbacks.empty()) ads_->Finish(ShowResult::Finished);
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 1, 1, 1, 2}));
    EXPECT_FALSE(manager_->rewardVideo);
}

TEST_F(AdManagerTest, GameOversWithoutAReadyInterstitialDoNotCount) {
    // Ready on the 2nd, 4th and 5th game over only: the 5th is the third that finds one ready.
    const bool readyAt[] = {false, true, false, true, true, false};
    std::vector<int> counts;
    for (bool ready : readyAt) {
        // Only the standard placement is switched. The counts are running totals, so the last 1 is
        // the fifth game over's show and not a second one.
        ads_->ready = ready ? std::set<std::string>{AdManager::_standardAd} : std::set<std::string>{};
        manager_->ShowAd();
        counts.push_back(Interstitials());
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 0, 0, 1, 1}));
}

// The count stops at its maximum while the service is down, so game overs in that time are not
// saved up as several ads: the first call after it comes back shows one and starts again from 0.
TEST_F(AdManagerTest, ADueInterstitialWaitsWhileTheServiceIsNotInitialised) {
    manager_->ShowAd();
    manager_->ShowAd();
    ads_->initialised = false;
    manager_->ShowAd();
    manager_->ShowAd();
    EXPECT_EQ(Interstitials(), 0);
    EXPECT_EQ(manager_->adsInterstitialCurrentCount, manager_->adsInterstitialMax);
    ads_->initialised = true;
    manager_->ShowAd();
    EXPECT_EQ(Interstitials(), 1);
    EXPECT_EQ(manager_->adsInterstitialCurrentCount, 0);
}

TEST_F(AdManagerTest, BonusCoinPaysFiveAndClosesTheRewardPanelOnlyWhenWatchedToTheEnd) {
    struct Case {
        ShowResult result;
        bool closed;
    };
    world().CreateGameObject("UI");
    for (Case c : {Case{ShowResult::Finished, true}, Case{ShowResult::Skipped, false},
                   Case{ShowResult::Failed, false}}) {
        int hidden = 0;
        // The hook refers to this turn's own counter, so it has to be set anew for each case.
        AdManager::hideRewardGameOver = [&](engine::GameObject& ui) {
            EXPECT_EQ(ui.name(), "UI");
            ++hidden;
        };
        // The three cases share one profile, so the coins are compared with the balance just
        // before each request: 5 more after Finished, the same after Skipped or Failed.
        int coins = profile_->Coins();
        manager_->RequestReward("BonusCoin");
        ASSERT_EQ(ads_->shown.back(), AdManager::_rewardAd);
        ads_->Finish(c.result);
        EXPECT_EQ(hidden, c.closed ? 1 : 0) << engine::ToString(c.result);
        EXPECT_EQ(profile_->Coins(), coins + (c.closed ? 5 : 0)) << engine::ToString(c.result);
    }
}

TEST_F(AdManagerTest, BonusSpinWatchedOpensTheWheelWithASpinThatSpendsNoToken) {
    manager_->RequestReward("BonusSpin");
    ads_->Finish(ShowResult::Finished);
    EXPECT_TRUE(manager_->dontRemoveTimeInSpin);
    EXPECT_TRUE(profile_->isSpinFree);
    Frames(1);
    EXPECT_EQ(world().activeSceneName(), "InSpin");
    EXPECT_EQ(AdManager::Instance.get(), manager_);  // kept across the load
}

TEST_F(AdManagerTest, AnInterstitialOrASkippedSpinPaysNothing) {
    manager_->RequestReward("BonusSpin");
    ads_->Finish(ShowResult::Skipped);
    // Makes the next ShowAd due at once, without playing through the game overs before it.
    manager_->adsInterstitialCurrentCount = manager_->adsInterstitialMax;
    manager_->ShowAd();
    ads_->Finish(ShowResult::Finished);  // the placement is still "BonusSpin", but this was an interstitial
    Frames(1);
    EXPECT_FALSE(manager_->dontRemoveTimeInSpin);
    EXPECT_FALSE(profile_->isSpinFree);
    EXPECT_EQ(world().activeSceneName(), "");
}

TEST_F(AdManagerTest, NoRewardedVideoReadyShowsNothing) {
    ads_->ready.clear();
    EXPECT_FALSE(manager_->RewardedVideoReady());
    manager_->RequestReward("BonusCoin");
    EXPECT_TRUE(ads_->shown.empty());
    // The request is remembered even though no video could be shown for it.
    EXPECT_EQ(manager_->placement, "BonusCoin");
}

TEST_F(AdManagerTest, TimeSinceTheLastInterstitialIsCappedAndResetByAShow) {
    // 420 frames of 1/60 s make 7 s, enough to reach timeBetweenAds, where the clock then rests
    // instead of running on.
    Frames(60 * 7);
    EXPECT_FLOAT_EQ(AdManager::lastAdTime, manager_->timeBetweenAds);
    EXPECT_TRUE(manager_->ShouldShowAd());
    manager_->adsInterstitialCurrentCount = manager_->adsInterstitialMax;
    manager_->ShowAd();
    EXPECT_FLOAT_EQ(AdManager::lastAdTime, 0.0f);
    EXPECT_FALSE(manager_->ShouldShowAd());
}

TEST_F(AdManagerTest, ASecondManagerRemovesItself) {
    auto& copy = world().CreateGameObject("AdManager");
    // The handle is taken first because the object is gone by the time AddComponent returns. After
    // that only the handle may be asked, not the reference.
    auto copyRef = copy.ref();
    copy.AddComponent<AdManager>();
    EXPECT_FALSE(copyRef);
    EXPECT_EQ(AdManager::Instance.get(), manager_);
}

}  // namespace
