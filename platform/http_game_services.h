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
#include <vector>

#include "platform/score_server_client.h"

namespace platform {

class HttpGameServices final : public ScoreServerClient {
public:
    struct Options : ScoreServerOptions {
        std::string outboxDir;  // where runs wait to be sent
    };

    HttpGameServices(std::unique_ptr<engine::GameServices> inner, Options options);
    // Gives what is queued one last try (bounded by the connection timeouts), then stops the sender.
    ~HttpGameServices() override;

    size_t Waiting() const override;

protected:
    void Send(std::string envelope) override;
    void WantBoard() override;
    void Pump(float realDeltaSeconds) override;
    void IdentityReady(const ServerIdentity& identity) override;

private:
    void SenderLoop();
    void SendRound();        // the sender thread's outbox round
    double Seconds() const;  // on the outbox's clock
    void FetchBoard();

    const std::string outboxDir_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    FileRunStore store_;  // sender thread
    ScoreOutbox outbox_;  // sender thread

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool poke_ = false;
    bool boardWanted_ = false;
    std::deque<std::string> toWrite_;          // runs handed over, not yet in the outbox
    std::optional<RemoteBoard> arrivedBoard_;  // for the frame thread
    std::optional<ServerIdentity> arrivedIdentity_;  // for the frame thread
    std::optional<ServerIdentity> knownIdentity_;    // for the sender thread
    std::vector<std::string> messages_;        // log lines for the frame thread
    std::thread sender_;
};

}  // namespace platform
