/*
 * Decides which finished runs stay on the device, as replay text under a small set of names. The
 * file shelf maps each name to one JSON file in its folder and checks the name first, so no other
 * text becomes a path. The free functions use the shelf interface alone: they read the kept run
 * back, compare scores and then write. The local leaderboard gets lookups into the same shelf, so
 * a row can be watched while its run is still there.
 */
#include "app/kept_runs.h"

#include <algorithm>
#include <filesystem>

#include "engine/log.h"
#include "platform/atomic_file.h"
#include "services/local_game_services.h"

namespace hopper::app {
namespace {

namespace fs = std::filesystem;

bool IsDay(const std::string& name) {
    return replay::DailySeed(name).has_value();
}

}  // namespace

bool ReplayShelf::IsName(const std::string& name) {
    return name == "last" || name == "best" || IsDay(name);
}

// A missing, unreadable or oversized file gives nothing, so callers treat all three as no run
// kept.
std::optional<std::string> FileReplayShelf::Read(const std::string& name) const {
    if (!IsName(name)) return std::nullopt;
    auto text = platform::ReadFileCapped((fs::path(dir_) / (name + ".json")).string(), replay::kMaxReplayBytes);
    if (!text.ok() || !text.value() || text.value()->tooLarge) return std::nullopt;
    return std::move(text.value()->bytes);
}

void FileReplayShelf::Write(const std::string& name, const std::string& text) {
    if (!IsName(name)) return;
    if (auto made = platform::EnsureDirectory(dir_); !made.ok()) {
        engine::Debug::LogWarning("replay: " + name + " was not kept: " + made.error());
        return;
    }
    if (auto saved = platform::WriteFileAtomically((fs::path(dir_) / (name + ".json")).string(), text); !saved.ok())
        engine::Debug::LogWarning("replay: " + name + " was not kept: " + saved.error());
}

std::vector<std::string> FileReplayShelf::Names() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code overloads a folder that does not exist yet ends the loop at once and
    // gives an empty list instead of throwing.
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".json" && IsName(it->path().stem().string()))
            names.push_back(it->path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

void FileReplayShelf::Remove(const std::string& name) {
    if (!IsName(name)) return;
    std::error_code ec;
    fs::remove(fs::path(dir_) / (name + ".json"), ec);
}

std::optional<replay::Replay> ReadKept(const ReplayShelf& shelf, const std::string& name) {
    std::optional<std::string> text = shelf.Read(name);
    if (!text) return std::nullopt;
    auto parsed = replay::ParseReplay(*text);
    if (!parsed.ok()) return std::nullopt;
    return std::move(parsed).value();
}

void KeepDayBest(ReplayShelf& shelf, const replay::Replay& run) {
    if (!IsDay(run.board) || run.cause.empty()) return;
    std::optional<replay::Replay> kept = ReadKept(shelf, run.board);
    // A kept text that does not parse counts as none and is replaced; on an equal score the
    // earlier run stays.
    if (!kept || run.score > kept->score) shelf.Write(run.board, replay::WriteReplay(run));
    std::vector<std::string> days;
    for (const std::string& name : shelf.Names())
        if (IsDay(name)) days.push_back(name);
    std::sort(days.begin(), days.end());  // by date: the names are
    // Adding on the left avoids unsigned wrap-around: with 5 days the indexes 0 and 1 go, with 2
    // days none does.
    for (size_t i = 0; i + kDaysKept < days.size(); ++i) shelf.Remove(days[i]);
}

void KeepLastAndBest(ReplayShelf& shelf, const replay::Replay& run) {
    const std::string text = replay::WriteReplay(run);
    shelf.Write("last", text);
    std::optional<replay::Replay> best = ReadKept(shelf, "best");
    if (!best || run.score > best->score) shelf.Write("best", text);
}

void OfferKeptRuns(std::shared_ptr<ReplayShelf> shelf) {
    LocalGameServices* gs = LocalGameServices::Installed();
    if (!gs || !shelf) return;
    // Both lambdas hold the shared pointer, so the shelf lives as long as they do.
    gs->SetKeptRuns(
        [shelf](const std::string& board, long long score) -> std::string {
            const std::string name = board == LocalGameServices::kAllTime ? "best" : board;
            std::optional<replay::Replay> kept = ReadKept(*shelf, name);
            // The shelf has one run per board, so a row with another score gets an empty name.
            return kept && kept->score == score ? name : "";
        },
        [shelf](const std::string& name) { return shelf->Read(name); });
}

void RecordFinishedRun(ReplayShelf& shelf, const replay::Replay& run) {
    KeepDayBest(shelf, run);
    if (IsDay(run.board))
        if (LocalGameServices* gs = LocalGameServices::Installed()) (void)gs->RecordDayScore(run.board, run.score);
}

}  // namespace hopper::app
