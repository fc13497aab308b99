#pragma once
// The runs this device keeps, to watch again and to race: the last one, the best one and each day's
// best ("last", "best", "daily-2026-12-24"). On the desktop they are files in the data folder's
// replays/; in the browser, entries of the page's storage.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "replay/replay.h"

namespace hopper::app {

class ReplayShelf {
public:
    virtual ~ReplayShelf() = default;
    virtual std::optional<std::string> Read(const std::string& name) const = 0;
    virtual void Write(const std::string& name, const std::string& text) = 0;
    virtual std::vector<std::string> Names() const = 0;
    virtual void Remove(const std::string& name) = 0;
    // "last", "best" or a day's board: anything else is neither read nor written.
    static bool IsName(const std::string& name);
};

// `<dir>/<name>.json`, each written whole or not at all.
class FileReplayShelf final : public ReplayShelf {
public:
    explicit FileReplayShelf(std::string dir) : dir_(std::move(dir)) {}
    std::optional<std::string> Read(const std::string& name) const override;
    void Write(const std::string& name, const std::string& text) override;
    std::vector<std::string> Names() const override;
    void Remove(const std::string& name) override;

private:
    std::string dir_;
};

// How many days' bests are kept (today's and the ones just before, for a run sent late).
inline constexpr size_t kDaysKept = 3;

// The kept run by that name, read and checked; nothing when there is none that reads.
std::optional<replay::Replay> ReadKept(const ReplayShelf& shelf, const std::string& name);
// A finished run on a day's board becomes that day's best when it beats the one kept (or none is);
// the days before the last few go.
void KeepDayBest(ReplayShelf& shelf, const replay::Replay& run);
// The same for the last and the best run (the desktop's SaveRunReplays does these two itself).
void KeepLastAndBest(ReplayShelf& shelf, const replay::Replay& run);

// Tells the leaderboard's local rows which of them can be watched from the shelf, and the day's
// table of this device its runs: every finished run on a day's board is entered there too.
void OfferKeptRuns(std::shared_ptr<ReplayShelf> shelf);
void RecordFinishedRun(ReplayShelf& shelf, const replay::Replay& run);

}  // namespace hopper::app
