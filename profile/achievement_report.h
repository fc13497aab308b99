#pragma once
// The road from a granted mystery box to the game services: one call that records the grant for the
// headless runner ("box" event) and hands the achievement name to whoever reports achievements. The
// game-services manager sets the reporter when it starts; with none set, the grant still counts.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace hopper {

using AchievementReporter = std::function<void(const std::string& achievementName)>;

// Replaces the reporter (an empty function removes it).
void SetAchievementReporter(AchievementReporter reporter);

// Emits the "box" event with {"achievement": name} and the `details` given, then calls the reporter.
void ReportAchievement(const std::string& name, nlohmann::json details = nlohmann::json::object());

}  // namespace hopper
