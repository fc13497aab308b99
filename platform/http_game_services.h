#pragma once
// The game-services client for a score server. It does everything the client it wraps does
// (sign-in, achievements, the local table) and, besides, sends every finished run's replay to the
// server, which plays it again and ranks the score it really makes. The sending happens on a thread
// of this backend's own: the frame thread only hands over a replay and picks up answers, so a slow or
// absent server never holds a frame. A run waits as a file in the data folder's outbox until the
// server has taken it (or refused it for good), so nothing is lost offline or across a restart.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/game_services.h"

namespace platform {

struct RemoteBoard {
    struct Row {
        int rank = 0;
        std::string player;
        long long score = 0;
    };
    std::vector<Row> rows;   // best first
    std::optional<Row> you;  // this player's standing; none before their first accepted run
};

class HttpGameServices final : public engine::GameServices {
public:
    struct Options {
        std::string url;        // http://host:port
        std::string player;     // the name on the server's boards
        std::string outboxDir;  // where runs wait to be sent
        double retrySeconds = 5.0;
        double maxRetrySeconds = 120.0;
        int boardRows = 10;
    };
    // The replay of the run that has just ended; nullopt when there is none to send.
    using ReplaySource = std::function<std::optional<std::string>()>;

    HttpGameServices(std::unique_ptr<engine::GameServices> inner, Options options, ReplaySource replays);
    // Gives what is queued one last try (bounded by the connection timeouts), then stops the sender.
    ~HttpGameServices() override;

    void Activate(bool debugLog) override { inner_->Activate(debugLog); }
    void SignIn(std::function<void(bool)> done) override { inner_->SignIn(std::move(done)); }
    bool IsSignedIn() const override { return inner_->IsSignedIn(); }
    void ReportScore(long long score, const std::string& leaderboardId,
                     std::function<void(bool)> done) override;
    void ReportProgress(const std::string& achievementId, double progress,
                        std::function<void(bool)> done) override {
        inner_->ReportProgress(achievementId, progress, std::move(done));
    }
    void ShowLeaderboardUI() override;
    void ShowAchievementsUI() override { inner_->ShowAchievementsUI(); }
    void Update(float realDeltaSeconds) override;

    engine::GameServices& inner() { return *inner_; }
    // The latest board the server sent (frame thread); nullopt until one came.
    const std::optional<RemoteBoard>& board() const { return board_; }
    // Called on the frame thread when a new board has come.
    std::function<void()> onBoard;

    // Runs still waiting in the outbox (any thread).
    size_t Waiting() const;
    // Tries the outbox now instead of at the next retry.
    void RetryNow();

private:
    void SenderLoop();
    bool SendWaiting();  // false when the server could not be reached (try later)
    void FetchBoard();

    std::unique_ptr<engine::GameServices> inner_;
    const Options o_;
    ReplaySource replays_;
    std::optional<RemoteBoard> board_;  // frame thread

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool poke_ = false;
    bool boardWanted_ = false;
    std::deque<std::string> toWrite_;          // runs handed over, not yet in the outbox
    std::optional<RemoteBoard> arrivedBoard_;  // for the frame thread
    std::vector<std::string> messages_;        // log lines for the frame thread
    std::thread sender_;
};

}  // namespace platform
