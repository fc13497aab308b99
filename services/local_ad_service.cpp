/*
 * Runs house ads as a state machine driven by Update. Initialize starts the readiness timer, Show
 * fills overlay_ and stops game time, and the countdown, Skip or Close leads to End, which starts
 * the placement's reload, restores time and passes the result to the callback. Until Initialize
 * has received a non-empty identifier, Show answers Failed.
 */
#include "services/local_ad_service.h"

#include "engine/context.h"
#include "engine/world.h"

#include <algorithm>
#include <memory>

#include "engine/log.h"

namespace hopper {
namespace {
struct Installed {
    LocalAdService* service = nullptr;
};
LocalAdService*& installed() {
    return engine::Context::Current().Get<Installed>().service;
}
}  // namespace

LocalAdService::LocalAdService(AdsConfig config) : config_(std::move(config)) {}

LocalAdService* LocalAdService::Installed() {
    // Only while it is still the app-wide client.
    LocalAdService* s = installed();
    // Only the address is compared, so a pointer left over from a replaced service gives nullptr
    // and is not followed.
    return s && &engine::Ads::Service() == s ? s : nullptr;
}

void LocalAdService::Initialize(const std::string& gameId, bool /*testMode*/) {
    if (gameId.empty()) {
        engine::Debug::LogError("[AdManager] no game identifier configured; house ads stay off");
        return;
    }
    initializing_ = true;
}

bool LocalAdService::IsInitialized() const {
    // With readySeconds at 2 and frames of 0.5 s, this turns true on the fourth Update after
    // Initialize. forceReady skips the wait but still needs Initialize.
    return initializing_ && (config_.forceReady || sinceInit_ >= config_.readySeconds);
}

bool LocalAdService::IsReady(const std::string& placementId) const {
    if (!IsInitialized() || !config_.placements.count(placementId)) return false;
    if (config_.forceReady) return true;
    if (overlay_.showing && overlay_.placement == placementId) return false;
    auto it = reloadLeft_.find(placementId);
    // A placement without an entry has not ended an ad yet, so it has no reload to wait for.
    return it == reloadLeft_.end() || it->second <= 0.0f;
}

void LocalAdService::Show(const std::string& placementId, Callback onFinished) {
    // One overlay at a time; a placement we do not know, or one still loading, cannot show.
    if (overlay_.showing || !IsReady(placementId)) {
        if (onFinished) onFinished(engine::ShowResult::Failed);
        return;
    }
    bool rewarded = config_.placements.at(placementId);
    overlay_ = Overlay{true, rewarded ? Kind::Rewarded : Kind::Interstitial, placementId,
                       rewarded ? config_.rewardedSeconds : config_.interstitialSeconds, false};
    elapsed_ = 0.0f;
    pending_ = std::move(onFinished);
    // Copied now, so a later config change does not affect this ad; the next Update ends it with
    // this result, whatever time is left.
    forcedPending_ = config_.forceResult;
    if (engine::World::Current()) {
        timeScaleBeforeAd_ = engine::Time::timeScale();
        engine::Time::SetTimeScale(0.0f);
    }
}

void LocalAdService::Update(float dt) {
    dt = std::max(dt, 0.0f);
    if (initializing_) sinceInit_ += dt;
    for (auto& [placement, left] : reloadLeft_) left = std::max(0.0f, left - dt);
    if (!overlay_.showing) return;
    if (forcedPending_) {
        End(*forcedPending_);
        return;
    }
    elapsed_ += dt;
    overlay_.secondsLeft = std::max(0.0f, overlay_.secondsLeft - dt);
    if (overlay_.kind == Kind::Interstitial) overlay_.skipAllowed = elapsed_ >= config_.skipAfterSeconds;
    if (overlay_.secondsLeft <= 0.0f) End(engine::ShowResult::Finished);
}

void LocalAdService::Skip() {
    if (overlay_.showing && overlay_.kind == Kind::Interstitial && overlay_.skipAllowed)
        End(engine::ShowResult::Skipped);
}

void LocalAdService::Close() {
    if (!overlay_.showing) return;
    if (overlay_.kind == Kind::Interstitial) {
        Skip();
        return;
    }
    // Update ends a video as soon as it reaches zero, so Finished applies here just when the
    // configured length was zero or less and no Update has run since Show.
    End(overlay_.secondsLeft <= 0.0f ? engine::ShowResult::Finished : engine::ShowResult::Skipped);
}

void LocalAdService::End(engine::ShowResult result) {
    // This must precede the reset below, which wipes the placement name. The reset in turn
    // precedes the callback, or a Show made from it would be refused as already showing.
    reloadLeft_[overlay_.placement] = config_.readySeconds;
    overlay_ = Overlay{};
    // Back to the game, unless something else changed the time scale while the ad showed.
    if (engine::World::Current() && engine::Time::timeScale() == 0.0f) engine::Time::SetTimeScale(timeScaleBeforeAd_);
    forcedPending_.reset();
    // The callback may show the next ad: take it out first.
    Callback done = std::move(pending_);
    pending_ = nullptr;
    if (done) done(result);
}

void InstallLocalAdService() {
    auto service = std::make_unique<LocalAdService>(Services().ads);
    // The raw pointer is taken before the move, which leaves service empty.
    installed() = service.get();
    engine::Ads::SetService(std::move(service));
}

}  // namespace hopper
