// hopper-server: accepts runs only after playing their replays again, and serves the leaderboards.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <thread>

#include "replay/simulation/simulation.h"
#include "server/api.h"
#include "server/checker_threads.h"
#include "server/game_check.h"
#include "server/http_server.h"
#include "server/log.h"
#include "server/metrics.h"
#include "server/options.h"
#include "server/store.h"
#include "server/verifier.h"

namespace {

using namespace hopper::server;

// The pool starts this same program again as its workers, and argv[0] may be a bare name or a
// relative path. readlink writes no terminating zero, so the string is built from the returned
// length; argv0 is used only if the link cannot be read.
std::string SelfPath(const char* argv0) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    return argv0;
}

int WorkerMain(const ServerOptions& o) {
    return RunVerifyWorker(CheckReplay, o.cpuSeconds, 0, 1);
}

// Sets the thread's game up (its data read, its world made) before the first run waits on it.
void WarmChecker() {
    hopper::replay::Replay r;
    r.character = "CHICKEN";
    hopper::replay::PlayOptions first;
    first.maxFrames = 1;
    std::string error;
    hopper::replay::PlayRun(r, first, &error);
    if (!error.empty()) LogEvent(LogLevel::Error, "checker_setup_failed", {{"error", error}});
}

}  // namespace

int main(int argc, char** argv) {
    ServerParse parsed = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << "hopper-server: " << parsed.error << "\n";
        return 2;
    }
    const ServerOptions& o = parsed.options;
    if (o.help) {
        std::cout << ServerUsage();
        return 0;
    }
    if (o.verifyWorker) return WorkerMain(o);

    // A client that hangs up mid-answer is that request's problem, not the server's; a file that
    // cannot grow (a size limit) is a failed write to report, not a reason to die.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    // SIGINT and SIGTERM drain the server; they are taken by one thread that waits for them, so
    // they are blocked before any other thread (the store's writer, the checkers) is started.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::unique_ptr<Store> store;
    std::string where;
    if (o.db) {
        auto s = OpenPostgresStore(*o.db);
        if (!s.ok()) {
            std::cerr << "hopper-server: " << s.error() << "\n";
            return 1;
        }
        store = std::move(s).value();
        where = "postgresql";
    } else {
        std::string dir = o.dataDir.value_or(DefaultServerDataDir());
        auto s = OpenSqliteStore(dir);
        if (!s.ok()) {
            std::cerr << "hopper-server: " << s.error() << "\n";
            return 1;
        }
        store = std::move(s).value();
        where = "sqlite " + dir + "/scores.db";
    }
    if (engine::Status m = store->Migrate(); !m.ok()) {
        std::cerr << "hopper-server: " << m.error() << "\n";
        return 1;
    }

    Metrics metrics;
    const int checkers =
        o.workers > 0 ? o.workers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::unique_ptr<RunChecker> checker;
    if (o.checkerProcesses) {
        VerifierPool::Options po;
        po.exe = SelfPath(argv[0]);
        po.args = {"--verify-worker", "--cpu-seconds", std::to_string(o.cpuSeconds)};
        po.workers = checkers;
        po.cpuSeconds = o.cpuSeconds;
        po.checkSpeed = o.checkSpeed;
        po.metrics = &metrics;
        auto pool = VerifierPool::Start(po);
        if (!pool.ok()) {
            std::cerr << "hopper-server: " << pool.error() << "\n";
            return 1;
        }
        checker = std::move(pool).value();
    } else {
        CheckerThreads::Options to;
        to.threads = checkers;
        to.metrics = &metrics;
        to.check = CheckReplay;
        to.warm = WarmChecker;
        checker = std::make_unique<CheckerThreads>(std::move(to));
    }
    HttpServer::Options ho;
    ho.host = o.host;
    ho.port = o.port;
    ho.maxConnections = o.maxConnections;
    ho.maxPerAddress = o.maxPerAddress;
    ho.idleSeconds = o.idleSeconds;
    ho.requestSeconds = o.requestSeconds;
    ho.trustedProxies = o.trustedProxies;
    ho.threads = o.threads > 0 ? o.threads : std::max(128, checkers * 4);
    // A replay is a few tens of kilobytes; the envelope around it a few bytes more.
    ho.limits.maxBody = 256 * 1024;
    // The browser build's page is served from another origin than the server: it may read answers.
    ho.headers = {{"Access-Control-Allow-Origin", "*"}};
    HttpServer http(ho);
    ApiLimits limits;
    limits.requestsPerSecond = o.rateLimit;
    limits.burst = std::max(1.0, o.rateLimit * 2);
    limits.dailyGrace = std::chrono::seconds(static_cast<long>(o.dailyGraceHours * 3600));
    limits.checkFramesPerMinute = o.checkFramesPerMinute;
    MountApi(http, *store, *checker, limits, metrics);

    engine::Result<int> port = http.Listen();
    if (!port.ok()) {
        std::cerr << "hopper-server: " << port.error() << "\n";
        return 1;
    }
    std::cout << "hopper-server: listening on http://" << o.host << ":" << port.value() << " (" << where << ", "
              << checkers << (o.checkerProcesses ? " checker processes)" : " checker threads)") << std::endl;
    LogEvent(LogLevel::Info, "started",
             {{"host", o.host}, {"port", port.value()}, {"storage", where}, {"checkers", checkers},
              {"checks_in", o.checkerProcesses ? "processes" : "threads"}});

    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        if (sig == 0) return;
        LogEvent(LogLevel::Info, "draining", {{"signal", sig}, {"seconds", o.drainSeconds}});
        http.Drain(o.drainSeconds);
    });
    const bool whole = http.Run();
    if (!whole) {
        // The deadline passed: what was unfinished has been answered 503 and its clients send it
        // again. Its checks may still be running; the process ends under them (a run mid-store is
        // rolled back by the database, as in any crash).
        LogEvent(LogLevel::Warning, "stopped", {{"drained", false}});
        std::_Exit(0);
    }
    // Wake the stopper if the server ended for any other reason.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    LogEvent(LogLevel::Info, "stopped", {{"drained", true}});
    return 0;
}
