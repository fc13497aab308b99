#include "services/local_game_services.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/context.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "profile/crypto.h"
#include "profile/helper.h"

namespace hopper {
namespace {

using nlohmann::json;

struct Installed {
    LocalGameServices* service = nullptr;
    const engine::GameServices* front = nullptr;
};
LocalGameServices*& installed() {
    return engine::Context::Current().Get<Installed>().service;
}
const engine::GameServices*& front() {
    return engine::Context::Current().Get<Installed>().front;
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

void SortAndTrim(json& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const json& a, const json& b) {
        return a["score"].get<long long>() > b["score"].get<long long>();
    });
    if (rows.size() > LocalGameServices::kTableSize)
        rows.erase(rows.begin() + LocalGameServices::kTableSize, rows.end());
}

json MergeScores(json into, const json& more) {
    if (!into.is_object()) into = json::object();
    for (const auto& [board, rows] : more.items()) {
        json& mine = into[board];
        if (!mine.is_array()) mine = json::array();
        for (const auto& r : rows) mine.push_back(r);
        SortAndTrim(mine);
    }
    return into;
}

json MergeUnlocked(json into, const json& more) {
    if (!into.is_array()) into = json::array();
    for (const auto& id : more)
        if (std::find(into.begin(), into.end(), id) == into.end()) into.push_back(id);
    return into;
}

// What the table and the unlocked set are, and where they are kept: enciphered, like every other
// saved value, so a score cannot be edited in the save file.
struct Entry {
    const char* what;       // for log lines and the damaged copy's name
    const char* plainName;  // where earlier versions kept it in the clear
    std::string (*name)();
    bool (*valid)(const json&);
    json (*merge)(json, const json&);
};
const Entry kScores{"LEADERBOARD", LocalGameServices::kOldScoresEntry, &Helper::Const::KEY_LEADERBOARD,
                    &ValidScores, &MergeScores};
const Entry kUnlocked{"ACHIEVEMENTS", LocalGameServices::kOldAchievementsEntry,
                      &Helper::Const::KEY_ACHIEVEMENTS, &ValidUnlocked, &MergeUnlocked};

// Keeps a text that no longer reads beside the others (enciphered too), after any kept before.
bool KeepAside(const Entry& e, const std::string& text) {
    const std::string side = Helper::Const::KEY_DAMAGED(e.what);
    std::string before = Crypto::GetString(side, "");
    return Crypto::SetString(side, before.empty() ? text : before + "\n" + text);
}

// A damaged entry is kept aside and the table starts empty, so nothing that was saved is
// overwritten without a copy.
json Read(const Entry& e) {
    const std::string name = e.name();
    if (!Crypto::HasKey(name)) return nullptr;
    std::string text = Crypto::GetString(name, "");
    json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_discarded() && e.valid(doc)) return doc;
    // A text that does not even decipher is copied as it is stored: still unreadable, still kept.
    bool kept = true;
    if (text.empty())
        engine::PlayerPrefs::SetString(Helper::Const::KEY_DAMAGED(e.what),
                                       engine::PlayerPrefs::GetString(name));
    else
        kept = KeepAside(e, text);
    if (!kept) return nullptr;  // left where it is until it can be copied
    engine::Debug::LogError(std::string("game services: the saved ") + e.what +
                            " entry is damaged; kept aside, starting empty");
    Crypto::DeleteKey(name);
    return nullptr;
}

bool Write(const Entry& e, const json& doc) {
    return Crypto::SetString(e.name(), doc.dump());
}

// Earlier versions kept both in plain entries. They are read once, merged into the enciphered ones
// and removed; one that cannot be moved yet (the store not ready, a write refused) stays for the
// next try, so nothing is lost.
void MoveOldEntry(const Entry& e) {
    if (!Crypto::isInitialized()) return;
    for (const std::string& plain : {std::string(e.plainName) + ".damaged", std::string(e.plainName)}) {
        if (!engine::PlayerPrefs::HasKey(plain)) continue;
        const std::string text = engine::PlayerPrefs::GetString(plain);
        json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
        bool moved = false;
        if (plain == e.plainName && !doc.is_discarded() && e.valid(doc))
            moved = Write(e, e.merge(Read(e), doc));
        else
            moved = KeepAside(e, text);
        if (moved) engine::PlayerPrefs::DeleteKey(plain);
    }
}

void MoveOldEntries() {
    // Every frame asks: one look in the store for the old entries' common start answers it when an
    // old save is long gone, which is nearly always.
    static constexpr std::string_view kStart = "LocalGameServices.";
    static_assert(std::string_view(LocalGameServices::kOldScoresEntry).starts_with(kStart) &&
                  std::string_view(LocalGameServices::kOldAchievementsEntry).starts_with(kStart));
    static const std::string kOldPrefix(kStart);
    const engine::PrefsEntries& entries = engine::PlayerPrefs::Entries();
    auto it = entries.lower_bound(kOldPrefix);
    if (it == entries.end() || it->first.compare(0, kOldPrefix.size(), kOldPrefix) != 0) return;
    MoveOldEntry(kScores);
    MoveOldEntry(kUnlocked);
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
    MoveOldEntries();
    // Answers queued by these answers wait for the next frame.
    auto due = std::move(answers_);
    answers_.clear();
    for (auto& answer : due) answer();
}

void LocalGameServices::ReportScore(long long score, const std::string& leaderboardId,
                                    std::function<void(bool)> done) {
    bool ok = signedIn_ && leaderboardId == config_.leaderboard;
    if (ok) {
        MoveOldEntries();
        json doc = Read(kScores);
        if (doc.is_null()) doc = json::object();
        json& rows = doc[leaderboardId];
        if (!rows.is_array()) rows = json::array();
        rows.push_back({{"player", config_.localPlayer}, {"score", score}});
        SortAndTrim(rows);
        ok = Write(kScores, doc);  // a score that could not be kept was not posted
        BoardChanged();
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
        json doc = Read(kUnlocked);
        if (doc.is_null()) doc = json::array();
        doc.push_back(achievementId);
        ok = Write(kUnlocked, doc);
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

std::vector<LocalGameServices::ScoreRow> LocalGameServices::Leaderboard(const std::string& board) const {
    if (remote_)
        if (std::optional<std::vector<ScoreRow>> rows = remote_->Rows(board)) return *rows;
    return LocalRows(board);
}

std::vector<LocalGameServices::ScoreRow> LocalGameServices::LocalRows(const std::string& board) const {
    std::vector<ScoreRow> out;
    MoveOldEntries();
    json doc = Read(kScores);
    const std::string key = board == kAllTime ? config_.leaderboard : board;
    if (!doc.is_object() || !doc.contains(key)) return out;
    bool youMarked = false, keptMarked = false;
    for (const auto& r : doc[key]) {
        ScoreRow row;
        row.rank = static_cast<int>(out.size()) + 1;
        row.player = r["player"].get<std::string>();
        row.score = r["score"].get<long long>();
        // Every local row is this device's; the best of them is the player's own.
        if (!youMarked && row.player == config_.localPlayer) row.you = youMarked = true;
        if (!keptMarked && keptRunOf_) {
            row.kept = keptRunOf_(board, row.score);
            keptMarked = !row.kept.empty();
        }
        out.push_back(std::move(row));
        if (out.size() == kTableSize) break;
    }
    return out;
}

bool LocalGameServices::RecordDayScore(const std::string& board, long long score) {
    if (board.empty() || board == kAllTime || board == config_.leaderboard) return false;
    MoveOldEntries();
    json doc = Read(kScores);
    if (doc.is_null()) doc = json::object();
    json& rows = doc[board];
    if (!rows.is_array()) rows = json::array();
    rows.push_back({{"player", config_.localPlayer}, {"score", score}});
    SortAndTrim(rows);
    // Only the last few days are worth keeping: day boards are named by date, so they sort by it.
    constexpr size_t kDaysKept = 3;
    std::vector<std::string> days;
    for (const auto& [name, r] : doc.items())
        if (name.rfind("daily-", 0) == 0) days.push_back(name);
    std::sort(days.begin(), days.end());
    for (size_t i = 0; i + kDaysKept < days.size(); ++i) doc.erase(days[i]);
    BoardChanged();
    return Write(kScores, doc);
}

std::optional<LocalGameServices::ScoreRow> LocalGameServices::Standing(const std::string& board) const {
    std::optional<ScoreRow> local;
    for (const ScoreRow& r : LocalRows(board))
        if (r.you) {
            local = r;
            break;
        }
    if (!remote_ || !remote_->Rows(board)) return local;
    std::optional<ScoreRow> ranked = remote_->Standing(board);
    // A better run of this device that the server has not ranked yet (it waits to be sent): rank 0.
    if (local && (!ranked || local->score > ranked->score)) {
        local->rank = 0;
        return local;
    }
    return ranked;
}

void LocalGameServices::WantBoard(const std::string& board) {
    if (remote_) remote_->Want(board);
}

LocalGameServices::RunLookup LocalGameServices::LookUpRun(long long id, bool again) {
    if (!remote_) {
        RunLookup none;
        none.state = RunLookup::State::Unreachable;
        none.why = "no score server is set";
        return none;
    }
    return remote_->Run(id, again);
}

bool LocalGameServices::IsUnlocked(const std::string& identifier) const {
    MoveOldEntries();
    json doc = Read(kUnlocked);
    return doc.is_array() && std::find(doc.begin(), doc.end(), identifier) != doc.end();
}

std::vector<LocalGameServices::AchievementRow> LocalGameServices::Achievements() const {
    MoveOldEntries();
    json doc = Read(kUnlocked);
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
