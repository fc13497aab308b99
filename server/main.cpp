// hopper-server: accepts runs only after playing their replays again, and serves the leaderboards.
#include <httplib.h>
#include <limits.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <thread>

#include "server/api.h"
#include "server/game_check.h"
#include "server/options.h"
#include "server/request_deadline.h"
#include "server/store.h"
#include "server/verifier.h"

namespace {

using namespace hopper::server;

std::string SelfPath(const char* argv0) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    return argv0;
}

int WorkerMain(const ServerOptions& o) {
    return RunVerifyWorker(CheckReplay, o.cpuSeconds, 0, 1);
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

    // A client that hangs up mid-answer is that request's problem, not the server's.
    signal(SIGPIPE, SIG_IGN);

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

    VerifierPool::Options po;
    po.exe = SelfPath(argv[0]);
    po.args = {"--verify-worker", "--cpu-seconds", std::to_string(o.cpuSeconds)};
    po.workers =
        o.workers > 0 ? o.workers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    po.cpuSeconds = o.cpuSeconds;
    po.checkSpeed = o.checkSpeed;
    auto pool = VerifierPool::Start(po);
    if (!pool.ok()) {
        std::cerr << "hopper-server: " << pool.error() << "\n";
        return 1;
    }

    // SIGINT and SIGTERM stop the server cleanly; they are taken by one thread that waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    DeadlineServer http(o.requestSeconds);
    const size_t threads = o.threads > 0 ? static_cast<size_t>(o.threads)
                                         : std::max<size_t>(128, static_cast<size_t>(po.workers) * 4);
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    ApiLimits limits;
    limits.requestsPerSecond = o.rateLimit;
    limits.burst = std::max(1.0, o.rateLimit * 2);
    MountApi(http, *store, *pool.value(), limits);

    int port = o.port;
    if (port == 0) {
        port = http.bind_to_any_port(o.host);
        if (port <= 0) {
            std::cerr << "hopper-server: cannot listen on " << o.host << "\n";
            return 1;
        }
    } else if (!http.bind_to_port(o.host, port)) {
        std::cerr << "hopper-server: cannot listen on " << o.host << ":" << port << " (in use?)\n";
        return 1;
    }
    http.WidenBacklog();
    std::cout << "hopper-server: listening on http://" << o.host << ":" << port << " (" << where << ", "
              << po.workers << " checkers)" << std::endl;

    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        http.stop();
    });
    bool ok = http.listen_after_bind();
    // Wake the stopper if the server ended for any other reason.
    if (stopper.joinable()) {
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    return ok ? 0 : 1;
}
