/*
 * Keeps one platform-supplied share function per engine context and sends each request through it.
 * ShareRunById wraps the caller's callback so that the outcome is logged before the caller hears
 * it.
 */
#include "services/sharing.h"

#include "engine/context.h"
#include "engine/event_log.h"

namespace hopper {
namespace {

// The game's own, like its other outside services.
struct Installed {
    Sharing::ShareRun share;
};
Sharing::ShareRun& installed() {
    return engine::Context::Current().Get<Installed>().share;
}

const char* Name(Sharing::Outcome o) {
    switch (o) {
        case Sharing::Outcome::Shared:
            return "shared";
        case Sharing::Outcome::Copied:
            return "copied";
        case Sharing::Outcome::Failed:
            break;
    }
    return "failed";
}

}  // namespace

void Sharing::Install(ShareRun share) {
    installed() = std::move(share);
}

bool Sharing::Available() {
    return static_cast<bool>(installed());
}

void Sharing::ShareRunById(long long id, std::function<void(Outcome, const std::string&)> done) {
    // With nothing installed, `done` is called at once, inside this call, with an empty link and
    // no log entry. It may be empty in either path.
    if (!installed()) {
        if (done) done(Outcome::Failed, "");
        return;
    }
    // The wrapper owns `done` and a copy of `id`, since the answer may come after this function
    // has returned.
    installed()(id, [id, done = std::move(done)](Outcome o, const std::string& link) {
        engine::EventLog::Emit("share", {{"run", id}, {"link", link}, {"outcome", Name(o)}});
        if (done) done(o, link);
    });
}

}  // namespace hopper
