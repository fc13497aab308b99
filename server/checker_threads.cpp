/*
 * Runs replay checks on a fixed set of worker threads behind a call that blocks its caller. Check
 * puts a job holding the replay and a promise on a bounded queue, wakes one worker and waits on
 * the future; Serve takes jobs in arrival order, runs the configured check and fulfils the
 * promise. The queue, the stop flag and the queue's metrics change under one mutex.
 */
#include "server/checker_threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include "server/log.h"
#include "server/metrics.h"

namespace hopper::server {

// At least one thread is started even for a count of zero or less; with none, a queued caller
// would wait forever.
CheckerThreads::CheckerThreads(Options options) : o_(std::move(options)) {
    for (int i = 0; i < std::max(1, o_.threads); ++i) threads_.emplace_back([this] { Serve(); });
}

CheckerThreads::~CheckerThreads() {
    {
        // The flag is set under the lock so that a worker about to sleep cannot miss both it and
        // the wake-up.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

Verdict CheckerThreads::Check(const std::string& replay) {
    std::future<Verdict> answer;
    {
        std::lock_guard lock(mutex_);
        // Counts jobs still waiting, not those running: with 4 threads and a limit of 256, up to
        // 260 can be in hand.
        if (static_cast<int>(jobs_.size()) >= o_.maxWaiting) {
            Verdict busy;
            busy.outcome = Verdict::Outcome::Busy;
            busy.reason = "every checker is busy; try again shortly";
            return busy;
        }
        jobs_.push_back(Job{replay, {}});
        // Taken before the lock is released, since a worker may then move the job out of the
        // queue.
        answer = jobs_.back().verdict.get_future();
        if (o_.metrics) ++o_.metrics->checksQueued;
    }
    wake_.notify_one();
    return answer.get();
}

void CheckerThreads::Serve() {
    // Checks are batch work: the loop that answers requests comes first for the CPU (on Linux a
    // thread has a niceness of its own).
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
    if (o_.warm) {
        try {
            o_.warm();
        } catch (...) {
            LogEvent(LogLevel::Error, "checker_warm_failed");
        }
    }
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            // Reached with an empty queue only when stopping, so jobs already queued are still
            // answered.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            if (o_.metrics) {
                --o_.metrics->checksQueued;
                ++o_.metrics->checksRunning;
            }
        }
        // Starts once the job is taken, so time spent in the queue is not measured.
        const auto started = std::chrono::steady_clock::now();
        Verdict v;
        try {
            v = o_.check(job.replay);
        } catch (const std::exception& e) {
            v = Verdict{};
            v.outcome = Verdict::Outcome::Failed;
            v.reason = "the check failed; send the run again";
            LogEvent(LogLevel::Error, "checker_crash", {{"error", e.what()}});
        } catch (...) {
            v = Verdict{};
            v.outcome = Verdict::Outcome::Failed;
            v.reason = "the check failed; send the run again";
            LogEvent(LogLevel::Error, "checker_crash", {{"error", "unknown"}});
        }
        if (o_.metrics) {
            --o_.metrics->checksRunning;
            if (v.outcome == Verdict::Outcome::Failed) ++o_.metrics->checkerRestarts;
            o_.metrics->ObserveCheck(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                                     v.outcome == Verdict::Outcome::Verified    ? "verified"
                                     : v.outcome == Verdict::Outcome::Rejected  ? "rejected"
                                     : v.outcome == Verdict::Outcome::Unreadable ? "unreadable"
                                                                                 : "failed");
        }
        // Both catch branches lead here too, so a check that throws still releases its caller.
        job.verdict.set_value(std::move(v));
    }
}

}  // namespace hopper::server
