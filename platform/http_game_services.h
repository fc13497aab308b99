#pragma once
// The desktop's score-server client: requests travel on a thread of this backend's own with the
// HTTP library, so the frame thread only hands over a replay and picks up answers, and a slow or
// absent server never holds a frame. A run waits as a file in the data folder's outbox until the
// server has taken it (or refused it for good), so nothing is lost offline or across a restart.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/score_server_client.h"

namespace platform {

// One GET of `path` on the server at `url`, waited for: for the app's start-up (a run to watch), never
// for a frame. The status (0 when no answer came) and the body (or why none came).
std::pair<int, std::string> GetNow(const std::string& url, const std::string& path);

class HttpGameServices final : public ScoreServerClient {
public:
    struct Options : ScoreServerOptions {
        std::string outboxDir;  // where runs wait to be sent
    };

    // `cache` may be null (nothing is kept for offline use).
    HttpGameServices(std::unique_ptr<engine::GameServices> inner, Options options,
                     std::unique_ptr<TextCache> cache = nullptr);
    // Gives what is queued one last try (bounded by the connection timeouts), then stops the sender
    // and the fetcher; answers still under way are dropped.
    ~HttpGameServices() override;

    size_t Waiting() const override;

protected:
    void Send(std::string envelope) override;
    void Get(const std::string& path, Answer done) override;
    void Pump(float realDeltaSeconds) override;
    void IdentityReady(const ServerIdentity& identity) override;

private:
    void SenderLoop();
    void SendRound();        // the sender thread's outbox round
    double Seconds() const;  // on the outbox's clock
    // The fetcher thread: the boards and runs asked for, one at a time, apart from the sending so
    // that a watch never waits behind a round of posts.
    void FetchLoop();
    struct Fetch {
        std::string path;
        Answer done;
        int status = 0;
        std::string body;
    };
    void Perform(Fetch& f);

    const std::string outboxDir_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    FileRunStore store_;  // sender thread
    ScoreOutbox outbox_;  // sender thread

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool poke_ = false;
    std::deque<std::string> toWrite_;  // runs handed over, not yet in the outbox
    size_t writing_ = 0;               // runs taken from toWrite_ and being put in the outbox
    std::deque<Fetch> toFetch_;        // for the fetcher
    std::vector<Fetch> fetched_;       // answers for the frame thread
    std::vector<std::pair<std::string, std::string>> taken_;  // runs taken, and the answers
    std::vector<std::string> refused_;                        // runs refused for good
    std::optional<ServerIdentity> arrivedIdentity_;  // for the frame thread
    std::optional<ServerIdentity> knownIdentity_;    // for the sender thread
    std::vector<std::string> messages_;        // log lines for the frame thread
    std::condition_variable fetchWake_;
    std::thread sender_;
    std::thread fetcher_;
};

}  // namespace platform
