#include "profile/achievement_report.h"

#include "engine/context.h"
#include "engine/event_log.h"

namespace hopper {
namespace {
struct Installed {
    AchievementReporter reporter;
};
AchievementReporter& reporter() {
    return engine::Context::Current().Get<Installed>().reporter;
}
}  // namespace

void SetAchievementReporter(AchievementReporter r) {
    reporter() = std::move(r);
}

void ReportAchievement(const std::string& name, nlohmann::json details) {
    if (engine::EventLog::enabled()) {
        // A list or a number could not take the text key set below.
        if (!details.is_object()) details = nlohmann::json::object();
        details["achievement"] = name;
        engine::EventLog::Emit("box", std::move(details));
    }
    // A copy: the reporter may replace itself.
    if (AchievementReporter r = reporter()) r(name);
}

}  // namespace hopper
