/*
 * Forwards sign-in, scores, achievements and the two platform screens to
 * engine::Social::Service(), gated by the Authenticated flag that a successful sign-in answer
 * sets. Awake claims Instance and registers the achievement reporter, Start begins the sign-in,
 * and Update gives the service its frames. An unlock takes two lookups: the name finds a record in
 * achievements, then that record's Value finds the platform identifier in the configured table.
 */
#include "services/google_play_manager.h"

#include <algorithm>

#include "engine/event_log.h"
#include "engine/game_services.h"
#include "engine/log.h"
#include "engine/world.h"
#include "profile/achievement_report.h"
#include "services/services_config.h"

namespace hopper {

engine::InstanceRef<GooglePlayManager> GooglePlayManager::Instance;
engine::ContextValue<std::vector<AchievementID>> Achievement::achivements;

const std::vector<std::pair<std::string, std::string>>& AppleIds::All() {
    // The key list is included with the macro defined to append a pair, so a key added there joins
    // this vector without an edit here. It is built on the first call and the returned reference
    // stays valid.
    static const std::vector<std::pair<std::string, std::string>> all = [] {
        std::vector<std::pair<std::string, std::string>> v;
#define HOPPER_ACHIEVEMENT_KEY(name) v.emplace_back(#name, AppleIds::name);
#include "services/achievement_keys.inc"
#undef HOPPER_ACHIEVEMENT_KEY
        v.emplace_back("leaderboard_high_scores", AppleIds::leaderboard_high_scores);
        return v;
    }();
    return all;
}

namespace {
// The keys are fixed at build time: the list is made once, not by every record (a scene makes dozens).
void RebuildChoices() {
    if (!Achievement::achivements->empty()) return;
    std::vector<AchievementID> list;
    // All() ends with the leaderboard's own key, which is no achievement: a name containing
    // "leaderboard" is left out of the choices.
    for (const auto& [name, value] : AppleIds::All())
        if (name.find("leaderboard") == std::string::npos) list.push_back({name, value});
    std::sort(list.begin(), list.end(),
              [](const AchievementID& a, const AchievementID& b) { return a.Key < b.Key; });
    Achievement::achivements = std::move(list);
}
}  // namespace

Achievement::Achievement() {
    RebuildChoices();
}
Achievement::Achievement(std::string name, AchievementID id)
    : Name(std::move(name)), achievementID(std::move(id)) {
    RebuildChoices();
}

const std::vector<std::pair<std::string, std::string>>& AchievementTable() {
    return Services().gameServices.achievements;
}

void GooglePlayManager::Awake() {
    // A second manager destroys its own object and returns before it can replace Instance or the
    // reporter.
    if (Instance && Instance.get() != this) {
        engine::DestroyImmediate(gameObject());
        return;
    }
    Instance = ref<GooglePlayManager>();
    engine::DontDestroyOnLoad(gameObject());
    // Granted mystery boxes report their achievement through us.
    SetAchievementReporter([](const std::string& name) {
        if (auto* m = Instance.get()) m->UnlockAchievement(name);
    });
}

void GooglePlayManager::OnDestroy() {
    // A duplicate removed by Awake sees Instance pointing at the survivor and leaves the reporter
    // alone; clearing it then would cut off the survivor's mystery box achievements.
    if (Instance.get() == this || !Instance) SetAchievementReporter(nullptr);
}

void GooglePlayManager::Start() {
    Authenticate();
}

void GooglePlayManager::Update() {
    // Unscaled time keeps the service running while the time scale is 0, as during a full-screen
    // ad. LocalGameServices delivers its queued answers from this call, the sign-in answer
    // included.
    engine::Social::Service().Update(engine::Time::unscaledDeltaTime());
}

void GooglePlayManager::Authenticate() {
    engine::GameServices& client = engine::Social::Service();
    client.Activate(/*debugLog=*/true);
    // The answer may come in a later frame, when this object could be gone, so the callback holds
    // a ref and checks it instead of capturing this.
    auto self = ref<GooglePlayManager>();
    client.SignIn([self](bool success) {
        if (!success) {
            engine::Debug::LogError("Failed to sign in with Google Play Games.");
            return;
        }
        if (auto* m = self.get()) m->Authenticated = true;
        engine::Debug::Log("Login successful!");
        engine::Debug::LogError("Login successful!");
    });
}

void GooglePlayManager::ReportScore(long long _score, const std::string& /*_leaderboard_id*/) {
    engine::Debug::Log("Report score");
    // Without a sign-in the event says posted false and a sign-in starts; the score is not queued
    // for when it succeeds.
    if (!Authenticated) {
        engine::EventLog::Emit("score_report", {{"score", _score}, {"posted", false}});
        Authenticate();
        return;
    }
    engine::Debug::Log("Go for report score");
    // Here posted true means handed to the service: the event goes out before the answer, which is
    // ignored.
    engine::EventLog::Emit("score_report", {{"score", _score}, {"posted", true}});
    engine::Social::Service().ReportScore(_score, Services().gameServices.leaderboard, [](bool) {});
}

void GooglePlayManager::UnlockAchievement(const std::string& _achievement_id) {
    auto record = std::find_if(achievements.begin(), achievements.end(),
                               [&](const Achievement& a) { return a.Name == _achievement_id; });
    engine::Debug::Log("Unlock achievement!");
    if (!Authenticated) {
        Authenticate();
        return;
    }
    if (record == achievements.end()) {
        engine::Debug::LogError("Achievement Not Found!");
        return;
    }
    const auto& table = AchievementTable();
    // For example, a record named "box" with Value "k1" and a table row {"k1", "id9"} send "id9"
    // to the service.
    auto entry = std::find_if(table.begin(), table.end(),
                              [&](const auto& e) { return e.first == record->achievementID.Value; });
    // A record pointing at a key the table does not hold reports nothing: there is no identifier to send.
    if (entry == table.end()) {
        engine::Debug::LogError("Achievement key \"" + record->achievementID.Value + "\" has no identifier");
        return;
    }
    engine::Debug::Log("Report" + entry->second);
    engine::EventLog::Emit("achievement",
                           {{"name", _achievement_id}, {"key", entry->first}, {"identifier", entry->second}});
    // 100.0 is full progress, the point from which LocalGameServices stores an unlock; repeating
    // one already stored adds nothing.
    engine::Social::Service().ReportProgress(entry->second, 100.0, [](bool) {});
}

void GooglePlayManager::ShowLeaderboard(const std::string& /*_leaderboard_id*/) {
    if (Authenticated)
        engine::Social::Service().ShowLeaderboardUI();
    else
        Authenticate();
}

void GooglePlayManager::ShowAchievement() {
    if (Authenticated)
        engine::Social::Service().ShowAchievementsUI();
    else
        Authenticate();
}

}  // namespace hopper
