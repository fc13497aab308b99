/*
 * Keeps the ad client in the current context and hands it out, falling back to one that fails each
 * show while none is set.
 */
#include "engine/ads.h"

#include "engine/context.h"

namespace engine {
namespace {

// What runs before the app installs a client: never initialised, never ready.
class NoAdService final : public AdService {
public:
    void Initialize(const std::string&, bool) override {}
    bool IsInitialized() const override { return false; }
    bool IsReady(const std::string&) const override { return false; }
    // The callback runs before this call returns, so the caller's own state must be ready first.
    void Show(const std::string&, Callback onFinished) override {
        if (onFinished) onFinished(ShowResult::Failed);
    }
};

struct Installed {
    std::unique_ptr<AdService> service;
};

std::unique_ptr<AdService>& slot() {
    return Context::Current().Get<Installed>().service;
}

}  // namespace

const char* ToString(ShowResult result) {
    switch (result) {
        case ShowResult::Failed:
            return "Failed";
        case ShowResult::Skipped:
            return "Skipped";
        case ShowResult::Finished:
            return "Finished";
    }
    return "Failed";
}

void Ads::SetService(std::unique_ptr<AdService> service) {
    slot() = std::move(service);
}

AdService& Ads::Service() {
    // Filled on demand: after SetService(nullptr) the next call installs the fallback again. The
    // returned reference lasts only until the client is replaced.
    if (!slot()) slot() = std::make_unique<NoAdService>();
    return *slot();
}

}  // namespace engine
