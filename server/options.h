#pragma once
// The command line of `hopper-server`. A wrong option or value is one line naming it (exit 2).
#include <optional>
#include <string>
#include <vector>

namespace hopper::server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port (the listening line says which)
    std::optional<std::string> dataDir;
    std::optional<std::string> db;  // postgresql://...; SQLite under the data folder without it
    int workers = 0;                // run checkers; 0: one per core
    bool checkerProcesses = false;  // checks in worker processes of their own instead of threads
    double rateLimit = 20;          // requests a second per client address; 0: no limit
    double cpuSeconds = 2.0;        // CPU a run's check may take, beyond what its length allows
    double checkSpeed = 20;         // the slowest check allowed, in multiples of real time
    double requestSeconds = 10;     // a request must arrive whole this soon after its first byte
    int threads = 0;                // request threads; 0: 128, or four a checker when more
    double drainSeconds = 10;       // at SIGTERM: how long what is under way may take to finish
    int maxConnections = 2048;      // open connections in all
    int maxPerAddress = 64;         // open connections from one client address
    double idleSeconds = 2;         // a connection between requests is closed after this
    std::vector<std::string> trustedProxies;  // whose X-Forwarded-For names the client
    double dailyGraceHours = 6;     // a day's board takes runs this long after the day ends
    double checkFramesPerMinute = 216000;  // run frames checked a minute per client address; 0: no limit
    bool verifyWorker = false;      // internal: this process is one of the checkers
    bool help = false;
};

struct ServerParse {
    ServerOptions options;
    std::string error;
};

ServerParse ParseServerOptions(const std::vector<std::string>& args);
std::string ServerUsage();
// $XDG_DATA_HOME/hopper-server, else ~/.local/share/hopper-server.
std::string DefaultServerDataDir();

}  // namespace hopper::server
