/*
 * Keeps one game-services client in the current context and hands it out by reference, never null:
 * if none is installed when Service() is called, it stores a client that refuses sign-in and
 * answers callbacks with false before returning.
 */
#include "engine/game_services.h"

#include "engine/context.h"

namespace engine {
namespace {

// What runs before the app installs a client: nobody can sign in.
class NoGameServices final : public GameServices {
public:
    void Activate(bool) override {}
    void SignIn(std::function<void(bool)> done) override {
        if (done) done(false);
    }
    bool IsSignedIn() const override { return false; }
    void ReportScore(long long, const std::string&, std::function<void(bool)> done) override {
        if (done) done(false);
    }
    void ReportProgress(const std::string&, double, std::function<void(bool)> done) override {
        if (done) done(false);
    }
    void ShowLeaderboardUI() override {}
    void ShowAchievementsUI() override {}
};

struct Installed {
    std::unique_ptr<GameServices> service;
};

std::unique_ptr<GameServices>& slot() {
    return Context::Current().Get<Installed>().service;
}

}  // namespace

void Social::SetService(std::unique_ptr<GameServices> service) {
    // This destroys the previous client, so don't keep a reference from Service() across it; after
    // a null, the next Service() call installs the refusing client.
    slot() = std::move(service);
}

GameServices& Social::Service() {
    if (!slot()) slot() = std::make_unique<NoGameServices>();
    return *slot();
}

}  // namespace engine
