#pragma once
// Checking runs on threads of the server's own: each thread keeps a game of its own (the run
// simulation's per-thread context), so checks run side by side in one process with nothing to
// start, pipe or kill per check. A check is bounded by the frames its run may play (see
// game_check.h), not by a clock; a check that fails (throws) is the server's failure and answered
// as such, never as the run's.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/verifier.h"

namespace hopper::server {

class Metrics;

class CheckerThreads final : public RunChecker {
public:
    struct Options {
        int threads = 1;
        int maxWaiting = 256;  // checks allowed to wait for a thread before Busy
        Metrics* metrics = nullptr;
        VerifyFunction check;        // plays one replay
        std::function<void()> warm;  // run once on each thread before its first check
    };
    explicit CheckerThreads(Options options);
    // Finishes the checks already taken, then stops the threads.
    ~CheckerThreads() override;

    Verdict Check(const std::string& replay) override;

private:
    struct Job {
        std::string replay;
        std::promise<Verdict> verdict;
    };
    void Serve();

    Options o_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace hopper::server
