#pragma once
// Checking a submitted run: its replay is played again from the seed and the taps, and only the
// score that play makes counts. Checks run on the server's threads (checker_threads.h) or, when the
// operator asks, in worker processes of their own (VerifierPool): a crash in a check then costs that
// worker, never the server, and a replay that makes a worker spin past its CPU budget is refused.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/result.h"

namespace hopper::server {

class Metrics;

struct Verdict {
    enum class Outcome {
        Verified,    // the replay makes the score it claims
        Rejected,    // readable, but it does not make that score (or is of a version we do not play)
        Unreadable,  // not a replay at all
        Busy,        // every worker is taken and the queue is full: try again shortly
        Failed,      // the check could not be made (its checker died): the server's fault, try again
    };
    Outcome outcome = Outcome::Unreadable;
    std::string reason;  // why, for anything but Verified
    long long score = 0;
    std::string cause;
    int frames = 0;        // how long the run played, in run frames
    int simulated = 0;     // frames the check played (what it cost)
    std::string board;     // "any" or the day's board
    std::string digest;    // of the replay's text: the same text always gives the same verdict
    std::string identity;  // of what the play did, when verified: the same run whoever sends it
};

// Plays one replay text to its end; what a worker runs. Must not throw.
using VerifyFunction = std::function<Verdict(const std::string& replay)>;

class RunChecker {
public:
    virtual ~RunChecker() = default;
    virtual Verdict Check(const std::string& replay) = 0;
};

// Worker processes started from `exe` with `args`, each serving one check at a time.
class VerifierPool final : public RunChecker {
public:
    struct Options {
        std::string exe;                // the server's own binary
        std::vector<std::string> args;  // that put it in worker mode
        int workers = 1;
        double cpuSeconds = 2.0;  // per check, plus a share for each frame the run claims; a worker
                                  // over it dies and the run is refused
        double checkSpeed = 20;   // the share per claimed frame: as if checks ran this many times real time
        int maxWaiting = 256;     // checks allowed to queue for a worker before Busy
        Metrics* metrics = nullptr;
    };
    static engine::Result<std::unique_ptr<VerifierPool>> Start(Options options);
    ~VerifierPool() override;

    Verdict Check(const std::string& replay) override;

private:
    struct Worker {
        int pid = -1;
        int to = -1;    // its standard input
        int from = -1;  // its standard output
        std::string pending;
    };
    explicit VerifierPool(Options o) : o_(std::move(o)) {}
    engine::Status Spawn(Worker& w);
    Verdict CheckOn(std::unique_ptr<Worker>& w, const std::string& replay);
    // Ends the worker (if it still runs) and returns how it ended, as waitpid tells it.
    int Stop(Worker& w);

    Options o_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Worker>> idle_;
    int waiting_ = 0;
};

// Worker mode: reads framed replays on `in`, answers one JSON line each on `out`, until `in` closes.
int RunVerifyWorker(const VerifyFunction& verify, double cpuSeconds, int in, int out);

// Lowercase hexadecimal SHA-256 of the text.
std::string Sha256Hex(const std::string& text);

}  // namespace hopper::server
