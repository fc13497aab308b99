/*
 * Re-plays submitted runs in child processes and turns what they answer into verdicts. Check
 * borrows a worker from the idle list, CheckOn sends it a framed replay and waits for one JSON
 * line, and the worker then goes back to the list. In the child, RunVerifyWorker loops over the
 * other end of the same two pipes, so the framing and the JSON keys on both sides must change
 * together. The mutex guards the idle list and the waiting count; a borrowed worker belongs to one
 * thread and is used without it.
 */
#include "server/verifier.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "server/log.h"
#include "server/metrics.h"

// POSIX leaves this for the program to declare. Spawn passes it on, so workers inherit the
// server's environment.
extern char** environ;

namespace hopper::server {
namespace {

using nlohmann::json;

// These words cross the pipe and also label the check metrics, so each must match its line in
// OutcomeFrom.
const char* OutcomeName(Verdict::Outcome o) {
    switch (o) {
        case Verdict::Outcome::Verified:
            return "verified";
        case Verdict::Outcome::Rejected:
            return "rejected";
        case Verdict::Outcome::Unreadable:
            return "unreadable";
        case Verdict::Outcome::Busy:
            return "busy";
        case Verdict::Outcome::Failed:
            return "failed";
    }
    return "unreadable";
}

// A word it does not know becomes Unreadable, so an unfamiliar answer can never pass as Verified.
Verdict::Outcome OutcomeFrom(const std::string& name) {
    if (name == "verified") return Verdict::Outcome::Verified;
    if (name == "rejected") return Verdict::Outcome::Rejected;
    if (name == "busy") return Verdict::Outcome::Busy;
    if (name == "failed") return Verdict::Outcome::Failed;
    return Verdict::Outcome::Unreadable;
}

// A pipe may take only part of the buffer, so the pointer and count advance by what was written.
// An interrupted call is retried; any other failure gives false, perhaps with some bytes already
// sent.
bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// False means the input ended or failed before n bytes came, even if some of them did. Asking for
// zero bytes succeeds without reading.
bool ReadExactly(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// ITIMER_PROF counts the CPU time of this process, not time spent waiting. The repeat interval
// stays zero, so it fires once: 2.5 gives 2 seconds and 500000 microseconds, and 0 disarms it.
void SetCpuAlarm(double seconds) {
    itimerval t{};
    t.it_value.tv_sec = static_cast<time_t>(seconds);
    t.it_value.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(t.it_value.tv_sec)) * 1e6);
    setitimer(ITIMER_PROF, &t, nullptr);
}

}  // namespace

std::string Sha256Hex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    // The high half of each byte comes first, so byte 0xaf becomes "af" and the 32-byte digest
    // becomes 64 characters.
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

int RunVerifyWorker(const VerifyFunction& verify, double cpuSeconds, int in, int out) {
    // The CPU alarm's default action ends this process: the server sees it and refuses the run.
    signal(SIGPROF, SIG_DFL);
    // A worker never outlives its server, even one killed without a chance to stop it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Checks are batch work: the server's loop, answering requests, comes first for the CPU.
    errno = 0;
    (void)nice(10);
    // The death signal covers only a server that dies after the prctl call. If it died before,
    // this process has already passed to init, whose pid is 1.
    if (getppid() == 1) return 1;
    for (;;) {
        std::string header;
        char ch;
        // The header is read one byte at a time so that no byte of the replay behind it is
        // swallowed. It looks like "1234 2.500": the replay's size in bytes, then its CPU budget
        // in seconds.
        while (ReadExactly(in, &ch, 1) && ch != '\n') {
            header += ch;
            if (header.size() > 20) return 1;
        }
        if (header.empty()) return 0;  // the server closed our input
        char* rest = nullptr;
        size_t n = std::strtoull(header.c_str(), &rest, 10);
        double budget = rest && *rest == ' ' ? std::strtod(rest + 1, nullptr) : cpuSeconds;
        // Written as a negation so that NaN, as well as zero and negative budgets, falls back to
        // the default. A zero would otherwise disarm the alarm.
        if (!(budget > 0)) budget = cpuSeconds;
        std::string replay(n, '\0');
        if (!ReadExactly(in, replay.data(), n)) return 1;
        SetCpuAlarm(budget);
        Verdict v = verify(replay);
        // Disarmed before the answer is written, so what is left of this budget cannot end the
        // worker between checks.
        SetCpuAlarm(0);
        json line = {{"outcome", OutcomeName(v.outcome)},
                     {"reason", v.reason},
                     {"score", v.score},
                     {"cause", v.cause},
                     {"frames", v.frames},
                     {"simulated", v.simulated},
                     {"board", v.board},
                     {"digest", v.digest},
                     {"identity", v.identity}};
        // Invalid UTF-8 in a string is replaced, where the default handler would throw. JSON
        // escapes newlines inside strings, so the one raw newline marks the end of the answer.
        std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
        if (!WriteAll(out, text.data(), text.size())) return 1;
    }
}

engine::Result<std::unique_ptr<VerifierPool>> VerifierPool::Start(Options options) {
    std::unique_ptr<VerifierPool> pool(new VerifierPool(std::move(options)));
    // At least one worker is started, even for a count of zero or less. If one fails to start,
    // returning destroys the pool, which stops those already in the idle list.
    for (int i = 0; i < std::max(1, pool->o_.workers); ++i) {
        auto w = std::make_unique<Worker>();
        if (engine::Status s = pool->Spawn(*w); !s.ok()) return engine::Error{s.error()};
        pool->idle_.push_back(std::move(w));
    }
    return pool;
}

// Only idle workers are stopped here. A thread inside Check holds its worker outside the list and
// uses the pool again afterwards, so calls to Check must have returned before the pool is
// destroyed.
VerifierPool::~VerifierPool() {
    std::lock_guard lock(mutex_);
    for (auto& w : idle_) Stop(*w);
}

engine::Status VerifierPool::Spawn(Worker& w) {
    int toChild[2], fromChild[2];
    // Close-on-exec keeps these ends out of other workers. A stray copy of a write end would keep
    // its reader from seeing end of file. The dup2 actions below give the child its own copies as
    // descriptors 0 and 1.
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return engine::Error{std::string("worker pipe: ") + std::strerror(errno)};
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return engine::Error{std::string("worker pipe: ") + std::strerror(errno)};
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    std::vector<std::string> argv = {o_.exe};
    argv.insert(argv.end(), o_.args.begin(), o_.args.end());
    std::vector<char*> cargv;
    // The pointers refer to the strings inside argv, so argv must be complete before this loop and
    // outlive the spawn.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = -1;
    // Workers start with no signal blocked, whatever the thread that restarts one has blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    int rc = posix_spawn(&pid, o_.exe.c_str(), &fa, &attr, cargv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    // The parent drops the child's ends. If it kept the write end of the answer pipe, a dead
    // worker would never show as end of file in CheckOn.
    close(toChild[0]);
    close(fromChild[1]);
    if (rc != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return engine::Error{"cannot start a verification worker (" + o_.exe + "): " + std::strerror(rc)};
    }
    w.pid = pid;
    w.to = toChild[1];
    w.from = fromChild[0];
    // Bytes left by a former process must not be taken for the new one's answer.
    w.pending.clear();
    return {};
}

int VerifierPool::Stop(Worker& w) {
    if (w.to >= 0) close(w.to);
    if (w.from >= 0) close(w.from);
    int status = 0;
    if (w.pid > 0) {
        // A worker that has already died keeps its own exit status until waitpid collects it, so
        // this kill does not hide a SIGPROF death from CheckOn.
        kill(w.pid, SIGKILL);
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Back to pid -1, which CheckOn takes as a worker that needs starting.
    w = Worker{};
    return status;
}

Verdict VerifierPool::Check(const std::string& replay) {
    std::unique_ptr<Worker> w;
    {
        std::unique_lock lock(mutex_);
        // Busy needs both no idle worker and a full queue. With maxWaiting at 0, a check runs if a
        // worker is free and never queues.
        if (idle_.empty() && waiting_ >= o_.maxWaiting) {
            Verdict busy;
            busy.outcome = Verdict::Outcome::Busy;
            busy.reason = "every checker is busy; try again shortly";
            return busy;
        }
        ++waiting_;
        if (o_.metrics) ++o_.metrics->checksQueued;
        // The condition is tested again after each wake-up, because another thread may have taken
        // the freed worker first.
        freed_.wait(lock, [&] { return !idle_.empty(); });
        --waiting_;
        if (o_.metrics) --o_.metrics->checksQueued;
        w = std::move(idle_.back());
        idle_.pop_back();
    }
    // The clock starts once a worker is held, so the observed time leaves out the queue but
    // includes any restart.
    const auto started = std::chrono::steady_clock::now();
    if (o_.metrics) ++o_.metrics->checksRunning;
    Verdict v = CheckOn(w, replay);
    if (o_.metrics) {
        --o_.metrics->checksRunning;
        o_.metrics->ObserveCheck(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
            OutcomeName(v.outcome));
    }
    {
        // The worker goes back even when its restart failed, so the pool keeps its size and a
        // later check tries the start again.
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(w));
    }
    freed_.notify_one();
    return v;
}

Verdict VerifierPool::CheckOn(std::unique_ptr<Worker>& w, const std::string& replay) {
    Verdict v;
    if (w->pid < 0) {
        // Its last restart failed; try again before giving up on this check.
        if (engine::Status s = Spawn(*w); !s.ok()) {
            v.outcome = Verdict::Outcome::Failed;
            v.reason = "the checker cannot start; try again shortly";
            return v;
        }
    }
    // Stands unless an answer or a crash replaces it: it is the verdict for an answer that is not
    // a JSON object and for a worker ended by its CPU alarm.
    v.outcome = Verdict::Outcome::Rejected;
    // A long run takes long to play again: the budget grows with the frames it claims, as if the
    // checker were no faster than `checkSpeed` times real time (the game plays far faster).
    double budget = o_.cpuSeconds;
    // With 2 base seconds and a checkSpeed of 20, a claim of 36000 frames adds 36000 / 1200 = 30,
    // so 32 seconds. Claims count up to 864000 frames, four hours at 60 a second, so a huge number
    // cannot buy unlimited time. Text that does not parse, or a negative or fractional count, adds
    // nothing.
    if (json doc = json::parse(replay, nullptr, false);
        doc.is_object() && doc.contains("frames") && doc["frames"].is_number_unsigned())
        budget += std::min<double>(doc["frames"].get<double>(), 60.0 * 60 * 60 * 4) / (60.0 * o_.checkSpeed);
    char budgetText[32];
    std::snprintf(budgetText, sizeof budgetText, "%.3f", budget);
    std::string frame = std::to_string(replay.size()) + " " + budgetText + "\n" + replay;
    bool answered = false;
    bool alive = WriteAll(w->to, frame.data(), frame.size());
    // The CPU alarm ends a runaway check; the wall-clock bound only catches a worker that hangs
    // without using CPU, so it is generous.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long>(budget * 4000.0) + 2000);
    std::string line;
    // A budget of 32 seconds allows 32 * 4000 + 2000 milliseconds, 130 seconds in all. The time
    // left is worked out anew each round, so interrupts and partial answers do not extend it.
    while (alive && !answered) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            alive = false;
            break;
        }
        pollfd p{w->from, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            alive = false;
            break;
        }
        char buf[4096];
        ssize_t n = ::read(w->from, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            alive = false;
            break;
        }
        // An answer may arrive in several reads, so pieces gather in pending until a newline
        // completes the line.
        w->pending.append(buf, static_cast<size_t>(n));
        if (size_t nl = w->pending.find('\n'); nl != std::string::npos) {
            line = w->pending.substr(0, nl);
            w->pending.erase(0, nl + 1);
            answered = true;
        }
    }
    if (answered) {
        json doc = json::parse(line, nullptr, false);
        if (doc.is_object()) {
            // A missing key takes the default given here; a missing outcome reads as Unreadable.
            v.outcome = OutcomeFrom(doc.value("outcome", ""));
            v.reason = doc.value("reason", "");
            v.score = doc.value("score", 0LL);
            v.cause = doc.value("cause", "");
            v.frames = doc.value("frames", 0);
            v.simulated = doc.value("simulated", 0);
            v.board = doc.value("board", "");
            v.digest = doc.value("digest", "");
            v.identity = doc.value("identity", "");
        } else {
            v.reason = "the checker gave no answer";
        }
    } else {
        // Copied first, because Stop resets the worker and the log entry below needs the pid.
        const int pid = w->pid;
        const int status = Stop(*w);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGPROF) {
            // Its own CPU alarm: the run costs more to play than any real run of its length.
            v.reason = "the run took longer to check than any real run may";
        } else {
            // Killed from outside, crashed, or hung without using its CPU: the server failed this
            // run, not the run the server. It is sent again.
            v.outcome = Verdict::Outcome::Failed;
            v.reason = "the check was cut short; send the run again";
            LogEvent(LogLevel::Error, "checker_crash",
                     {{"pid", pid},
                      {"signal", WIFSIGNALED(status) ? WTERMSIG(status) : 0},
                      {"exit", WIFEXITED(status) ? WEXITSTATUS(status) : -1}});
        }
        // A worker that did not answer is replaced at once, whatever the reason, so that a late
        // answer cannot be read as the next run's.
        if (o_.metrics) ++o_.metrics->checkerRestarts;
        if (engine::Status s = Spawn(*w); !s.ok())
            LogEvent(LogLevel::Error, "checker_start_failed", {{"error", s.error()}});
    }
    return v;
}

}  // namespace hopper::server
