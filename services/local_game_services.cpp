#include "services/local_game_services.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/prefs.h"

namespace hopper {
namespace {

using nlohmann::json;

LocalGameServices*& installed() {
    static LocalGameServices* s = nullptr;
    return s;
}

const engine::GameServices*& front() {
    static const engine::GameServices* f = nullptr;
    return f;
}

// A damaged entry is kept aside under "<name>.damaged" and the table starts empty, so nothing that
// was saved is overwritten without a copy.
json ReadEntry(const char* name, bool (*valid)(const json&)) {
    if (!engine::PlayerPrefs::HasKey(name)) return nullptr;
    std::string text = engine::PlayerPrefs::GetString(name);
    json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_discarded() && valid(doc)) return doc;
    engine::Debug::LogError(std::string("game services: the saved entry ") + name +
                            " is damaged; kept aside as " + name + ".damaged, starting empty");
    engine::PlayerPrefs::SetString(std::string(name) + ".damaged", text);
    engine::PlayerPrefs::DeleteKey(name);
    return nullptr;
}

bool ValidScores(const json& d) {
    if (!d.is_object()) return false;
    for (const auto& [board, rows] : d.items()) {
        if (!rows.is_array()) return false;
        for (const auto& r : rows)
            if (!r.is_object() || !r.contains("player") || !r["player"].is_string() || !r.contains("score") ||
                !r["score"].is_number_integer())
                return false;
    }
    return true;
}

bool ValidUnlocked(const json& d) {
    return d.is_array() && std::all_of(d.begin(), d.end(), [](const json& v) { return v.is_string(); });
}

}  // namespace

LocalGameServices::LocalGameServices(GameServicesConfig config) : config_(std::move(config)) {}

void LocalGameServices::SetFront(const engine::GameServices* f, LocalGameServices* behind) {
    front() = f;
    installed() = behind;
}

LocalGameServices* LocalGameServices::Installed() {
    LocalGameServices* s = installed();
    const engine::GameServices* live = &engine::Social::Service();
    return s && (live == s || (front() && live == front())) ? s : nullptr;
}

void LocalGameServices::Activate(bool /*debugLog*/) {}

void LocalGameServices::SignIn(std::function<void(bool)> done) {
    answers_.push_back([this, done = std::move(done)] {
        bool ok = !config_.forceSignInFailure;
        if (ok) signedIn_ = true;
        if (done) done(ok);
    });
}

void LocalGameServices::Update(float /*realDeltaSeconds*/) {
    // Answers queued by these answers wait for the next frame.
    auto due = std::move(answers_);
    answers_.clear();
    for (auto& answer : due) answer();
}

void LocalGameServices::ReportScore(long long score, const std::string& leaderboardId,
                                    std::function<void(bool)> done) {
    bool ok = signedIn_ && leaderboardId == config_.leaderboard;
    if (ok) {
        json doc = ReadEntry(kScoresEntry, ValidScores);
        if (doc.is_null()) doc = json::object();
        json& rows = doc[leaderboardId];
        if (!rows.is_array()) rows = json::array();
        rows.push_back({{"player", config_.localPlayer}, {"score", score}});
        std::stable_sort(rows.begin(), rows.end(), [](const json& a, const json& b) {
            return a["score"].get<long long>() > b["score"].get<long long>();
        });
        if (rows.size() > kTableSize) rows.erase(rows.begin() + kTableSize, rows.end());
        engine::PlayerPrefs::SetString(kScoresEntry, doc.dump());
    }
    answers_.push_back([ok, done = std::move(done)] {
        if (done) done(ok);
    });
}

void LocalGameServices::ReportProgress(const std::string& achievementId, double progress,
                                       std::function<void(bool)> done) {
    const auto& table = config_.achievements;
    bool known =
        std::any_of(table.begin(), table.end(), [&](const auto& e) { return e.second == achievementId; });
    bool ok = signedIn_ && known;
    if (ok && progress >= 100.0 && !IsUnlocked(achievementId)) {
        json doc = ReadEntry(kAchievementsEntry, ValidUnlocked);
        if (doc.is_null()) doc = json::array();
        doc.push_back(achievementId);
        engine::PlayerPrefs::SetString(kAchievementsEntry, doc.dump());
    }
    answers_.push_back([ok, done = std::move(done)] {
        if (done) done(ok);
    });
}

void LocalGameServices::ShowLeaderboardUI() {
    if (signedIn_) screen_ = Screen::Leaderboard;
}

void LocalGameServices::ShowAchievementsUI() {
    if (signedIn_) screen_ = Screen::Achievements;
}

std::vector<LocalGameServices::ScoreRow> LocalGameServices::Leaderboard() const {
    if (boardSource_)
        if (std::optional<std::vector<ScoreRow>> remote = boardSource_()) return *remote;
    std::vector<ScoreRow> out;
    json doc = ReadEntry(kScoresEntry, ValidScores);
    if (!doc.is_object() || !doc.contains(config_.leaderboard)) return out;
    for (const auto& r : doc[config_.leaderboard]) {
        out.push_back(
            {static_cast<int>(out.size()) + 1, r["player"].get<std::string>(), r["score"].get<long long>()});
        if (out.size() == kTableSize) break;
    }
    return out;
}

bool LocalGameServices::IsUnlocked(const std::string& identifier) const {
    json doc = ReadEntry(kAchievementsEntry, ValidUnlocked);
    return doc.is_array() && std::find(doc.begin(), doc.end(), identifier) != doc.end();
}

std::vector<LocalGameServices::AchievementRow> LocalGameServices::Achievements() const {
    json doc = ReadEntry(kAchievementsEntry, ValidUnlocked);
    std::vector<AchievementRow> out;
    for (const auto& [key, id] : config_.achievements) {
        bool unlocked = doc.is_array() && std::find(doc.begin(), doc.end(), id) != doc.end();
        out.push_back({key, id, unlocked});
    }
    return out;
}

void InstallLocalGameServices() {
    auto service = std::make_unique<LocalGameServices>(Services().gameServices);
    installed() = service.get();
    engine::Social::SetService(std::move(service));
}

}  // namespace hopper
