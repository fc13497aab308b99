/*
 * Steps a simulated ad service through fixed frames and checks when an ad is ready, when it may be
 * skipped and which result its callback gets. The fixture holds the config, builds the service on
 * request and keeps the latest result. A test edits the config first, then calls Started, lets the
 * loading time pass and shows a placement. Time moves only through Update, so no test waits on a
 * real clock.
 */
#include "services/local_ad_service.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/world.h"

namespace {

using engine::ShowResult;
using hopper::LocalAdService;

constexpr float kFrame = 1.0f / 60.0f;

class LocalAds : public ::testing::Test {
protected:
    // The flag beside each placement marks it as rewarded. The times are set apart so that loading
    // (0.5 s), the skip limit (3 s) and the end (5 s) can each be tested from both sides.
    LocalAds() {
        config_.gameId = "4012873";
        config_.placements = {{"Interstitial_Android", false}, {"Rewarded_Android", true}};
        config_.readySeconds = 0.5f;
        config_.interstitialSeconds = 5.0f;
        config_.skipAfterSeconds = 3.0f;
        config_.rewardedSeconds = 5.0f;
    }
    LocalAdService& Started() {
        // Replaces any earlier service, so a test that calls this in a loop starts each case with
        // nothing loaded and nothing showing.
        service_.emplace(config_);
        service_->Initialize(config_.gameId, false);
        return *service_;
    }
    void Seconds(float s) {
        // Adding 0.5 rounds to the nearest frame, so a product just below a whole number does not
        // lose one: 1.1 s gives 66 frames.
        for (int i = 0, n = static_cast<int>(s * 60.0f + 0.5f); i < n; ++i) service_->Update(kFrame);
    }
    void Show(const char* placement) {
        // Cleared before the call because a show that fails answers inside it; clearing afterwards
        // would wipe that answer.
        result_.reset();
        service_->Show(placement, [this](ShowResult r) { result_ = r; });
    }
    hopper::AdsConfig config_;
    std::optional<LocalAdService> service_;
    std::optional<ShowResult> result_;
};

TEST_F(LocalAds, ComesUpHalfASecondAfterStartAndOnlyForItsPlacements) {
    LocalAdService& ads = Started();
    // 27 frames, just short of the half second. The 6 frames added below make 33, or 0.55 s.
    Seconds(0.45f);
    EXPECT_FALSE(ads.IsInitialized());
    EXPECT_FALSE(ads.IsReady("Interstitial_Android"));
    Seconds(0.1f);
    EXPECT_TRUE(ads.IsInitialized());
    EXPECT_TRUE(ads.IsReady("Interstitial_Android"));
    EXPECT_TRUE(ads.IsReady("Rewarded_Android"));
    EXPECT_FALSE(ads.IsReady("Banner"));
}

TEST_F(LocalAds, WithoutAGameIdItNeverComesUp) {
    service_.emplace(config_);
    service_->Initialize("", false);
    // Four times the loading delay, so a late start is ruled out.
    Seconds(2.0f);
    EXPECT_FALSE(service_->IsInitialized());
}

TEST_F(LocalAds, ARewardedVideoPaysOnlyWhenWatchedToItsEnd) {
    struct Case {
        float watch;  // seconds before the player closes it (or not)
        bool close;
        ShowResult result;
    };
    // Closing at 4.9 s of 5 still counts as skipped. The last case runs to 5.1 s without closing,
    // so there the result comes from the ad's own end.
    for (Case c : {Case{2.0f, true, ShowResult::Skipped}, Case{4.9f, true, ShowResult::Skipped},
                   Case{5.1f, false, ShowResult::Finished}}) {
        LocalAdService& ads = Started();
        Seconds(0.5f);
        Show("Rewarded_Android");
        ASSERT_TRUE(ads.overlay().showing);
        EXPECT_EQ(ads.overlay().kind, LocalAdService::Kind::Rewarded);
        EXPECT_FALSE(ads.IsReady("Rewarded_Android"));
        Seconds(c.watch);
        // Also holds at 4.9 s, well past the 3 s limit, so that limit does not apply to rewarded
        // ads.
        EXPECT_FALSE(ads.overlay().skipAllowed);
        if (c.close) ads.Close();
        ASSERT_TRUE(result_) << c.watch;
        EXPECT_EQ(*result_, c.result) << c.watch;
        EXPECT_FALSE(ads.overlay().showing);
    }
}

TEST_F(LocalAds, AnInterstitialMayBeSkippedOnlyAfterAFewSecondsAndEndsByItself) {
    LocalAdService& ads = Started();
    Seconds(0.5f);
    Show("Interstitial_Android");
    Seconds(2.0f);
    EXPECT_FALSE(ads.overlay().skipAllowed);
    // 120 frames of the 5 s have passed. The tolerance is a little more than one frame.
    EXPECT_NEAR(ads.overlay().secondsLeft, 3.0f, 0.02f);
    // Too early: the call is ignored, no result arrives and the ad plays on.
    ads.Skip();
    EXPECT_FALSE(result_);
    // Brings the total to 3.1 s, just over the skip limit.
    Seconds(1.1f);
    EXPECT_TRUE(ads.overlay().skipAllowed);
    ads.Skip();
    EXPECT_EQ(result_, ShowResult::Skipped);

    // The placement reloads before it can show again; left alone, the next one plays to its end.
    EXPECT_FALSE(ads.IsReady("Interstitial_Android"));
    Seconds(0.5f);
    Show("Interstitial_Android");
    Seconds(5.1f);
    EXPECT_EQ(result_, ShowResult::Finished);
}

TEST_F(LocalAds, AShowThatCannotRunFailsAtOnce) {
    LocalAdService& ads = Started();
    Show("Interstitial_Android");  // still coming up
    EXPECT_EQ(result_, ShowResult::Failed);
    Seconds(0.5f);
    Show("Interstitial_Android");
    std::optional<ShowResult> second;
    // Uses its own callback because the Show helper would clear result_, which belongs to the ad
    // already on screen.
    ads.Show("Rewarded_Android", [&](ShowResult r) { second = r; });  // one overlay at a time
    EXPECT_EQ(second, ShowResult::Failed);
    EXPECT_EQ(ads.overlay().placement, "Interstitial_Android");
}

TEST_F(LocalAds, ForcedReadinessAndResultEndEveryShowOnTheNextFrame) {
    config_.forceReady = true;
    config_.forceResult = ShowResult::Skipped;
    LocalAdService& ads = Started();
    // No Update has run, so forced readiness passes over the loading time altogether.
    EXPECT_TRUE(ads.IsReady("Rewarded_Android"));
    Show("Rewarded_Android");
    // Even a forced result is not delivered inside Show; it takes one Update, whatever the ad's
    // length.
    EXPECT_FALSE(result_);
    ads.Update(kFrame);
    EXPECT_EQ(result_, ShowResult::Skipped);
    // Ready again straight after the ad, with no reload wait.
    EXPECT_TRUE(ads.IsReady("Rewarded_Android"));
}

}  // namespace

TEST_F(LocalAds, AFullScreenAdStopsGameTimeAndGivesItBack) {
    engine::World world;
    // The service is handed no world, so the one whose time it stops has to be made current first.
    engine::World::SetCurrent(&world);
    LocalAdService& ads = Started();
    Seconds(0.6f);
    world.time().timeScale = 1.0f;
    Show("Interstitial_Android");
    EXPECT_EQ(world.time().timeScale, 0.0f) << "no run goes on under the ad";
    // The ad counts the time given to Update, so it still reaches its end while the world's time
    // scale is zero.
    Seconds(5.1f);
    EXPECT_EQ(result_, ShowResult::Finished);
    EXPECT_EQ(world.time().timeScale, 1.0f);
    (void)ads;
}
