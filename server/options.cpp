/*
 * Turns the command line into a ServerOptions, checking each value's form and range before it is
 * stored, so later code can rely on the ranges. Parsing walks the arguments once and stops at the
 * first mistake, leaving one line in the error field. The two number helpers write their result
 * only on success, so a refused value leaves the default in place. The usage text and the default
 * data folder are separate functions for the caller to use when it needs them.
 */
#include "server/options.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>

namespace hopper::server {
namespace {

// The whole text must be a number: "80x" stops at the x and is refused, as are an empty text, a
// leading space or plus sign, and a value too large for an int. On failure out is left untouched.
bool WholeNumber(const std::string& t, int min, int max, int& out) {
    int v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size() || v < min || v > max) return false;
    out = v;
    return true;
}

bool Number(const std::string& t, double min, double max, double& out) {
    // strtod reads nothing from an empty text and returns 0 with end at the start, which is also
    // the text's end, so without this line "" would pass as 0 wherever 0 is in range.
    if (t.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // Written as a negated "in range" because NaN, which strtod accepts as a word, fails both
    // comparisons and so is refused; "v < min || v > max" would let it through. Infinity fails
    // against the finite maximum.
    if (end != t.c_str() + t.size() || !(v >= min && v <= max)) return false;
    out = v;
    return true;
}

}  // namespace

// The caller must look at the error before the options, since those read ahead of a mistake are
// already set. An option given twice keeps its last value, except --trusted-proxy, which adds up.
// --help does not end the parse, so a wrong option after it is still reported.
ServerParse ParseServerOptions(const std::vector<std::string>& args) {
    ServerParse r;
    ServerOptions& o = r.options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. Whatever comes next is taken, even if it looks like an option: "--host --port"
        // makes "--port" the host. At the end of the list it sets the error itself, so callers
        // just return r.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                r.error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--verify-worker") {
            o.verifyWorker = true;
        } else if (a == "--port") {
            if (!value(v)) return r;
            // The comma expression used here and below sets the error first and then returns r.
            if (!WholeNumber(v, 0, 65535, o.port))
                return r.error = "--port: '" + v + "' is not a port (0 to 65535)", r;
        } else if (a == "--host") {
            if (!value(v)) return r;
            if (v.empty()) return r.error = "--host: the address is empty", r;
            o.host = v;
        } else if (a == "--data-dir") {
            if (!value(v)) return r;
            if (v.empty()) return r.error = "--data-dir: the folder name is empty", r;
            o.dataDir = v;
        } else if (a == "--db") {
            if (!value(v)) return r;
            // rfind with position 0 can match only at the very start, so this is a prefix test.
            // Only the scheme is checked here; the rest of the string shows itself wrong when the
            // store is opened.
            if (v.rfind("postgresql://", 0) != 0 && v.rfind("postgres://", 0) != 0)
                return r.error = "--db: '" + v + "' is not a postgresql:// connection string", r;
            // When both are given, main opens this database and does not look at --data-dir.
            o.db = v;
        } else if (a == "--workers") {
            if (!value(v)) return r;
            // The range starts at 1, so the default 0, which main turns into one checker per core,
            // comes only from leaving the option out. --threads below works the same way.
            if (!WholeNumber(v, 1, 256, o.workers))
                return r.error = "--workers: '" + v + "' is not 1 to 256", r;
        } else if (a == "--checkers") {
            if (!value(v)) return r;
            if (v != "threads" && v != "processes")
                return r.error = "--checkers: '" + v + "' is not threads or processes", r;
            // Just two words get this far, so one comparison settles it.
            o.checkerProcesses = v == "processes";
        } else if (a == "--rate-limit") {
            if (!value(v)) return r;
            if (!Number(v, 0, 1e6, o.rateLimit))
                return r.error =
                           "--rate-limit: '" + v + "' is not a number of requests a second (0: no limit)",
                       r;
        } else if (a == "--check-speed") {
            if (!value(v)) return r;
            if (!Number(v, 1, 1e9, o.checkSpeed))
                return r.error = "--check-speed: '" + v + "' is not a multiple of real time (1 or more)", r;
        } else if (a == "--request-seconds") {
            if (!value(v)) return r;
            if (!Number(v, 0.1, 600, o.requestSeconds))
                return r.error = "--request-seconds: '" + v + "' is not a number of seconds (0.1 to 600)", r;
        } else if (a == "--threads") {
            if (!value(v)) return r;
            if (!WholeNumber(v, 1, 4096, o.threads))
                return r.error = "--threads: '" + v + "' is not 1 to 4096", r;
        } else if (a == "--drain-seconds") {
            if (!value(v)) return r;
            if (!Number(v, 0, 3600, o.drainSeconds))
                return r.error = "--drain-seconds: '" + v + "' is not a number of seconds (0 to 3600)", r;
        } else if (a == "--max-connections") {
            if (!value(v)) return r;
            if (!WholeNumber(v, 16, 1000000, o.maxConnections))
                return r.error = "--max-connections: '" + v + "' is not 16 to 1000000", r;
        } else if (a == "--max-connections-per-address") {
            if (!value(v)) return r;
            if (!WholeNumber(v, 1, 1000000, o.maxPerAddress))
                return r.error = "--max-connections-per-address: '" + v + "' is not 1 to 1000000", r;
        } else if (a == "--idle-seconds") {
            if (!value(v)) return r;
            if (!Number(v, 0.05, 600, o.idleSeconds))
                return r.error = "--idle-seconds: '" + v + "' is not a number of seconds (0.05 to 600)", r;
        } else if (a == "--trusted-proxy") {
            if (!value(v)) return r;
            unsigned char buf[16];
            if (inet_pton(AF_INET, v.c_str(), buf) != 1 && inet_pton(AF_INET6, v.c_str(), buf) != 1)
                return r.error = "--trusted-proxy: '" + v + "' is not an IP address", r;
            o.trustedProxies.push_back(v);
        } else if (a == "--daily-grace-hours") {
            if (!value(v)) return r;
            // Two weeks, the 336 hours the message names; fractions such as 1.5 are accepted.
            if (!Number(v, 0, 24 * 14, o.dailyGraceHours))
                return r.error = "--daily-grace-hours: '" + v + "' is not a number of hours (0 to 336)", r;
        } else if (a == "--check-frames-per-minute") {
            if (!value(v)) return r;
            if (!Number(v, 0, 1e12, o.checkFramesPerMinute))
                return r.error = "--check-frames-per-minute: '" + v + "' is not a number of frames (0: no limit)", r;
        } else if (a == "--cpu-seconds") {
            if (!value(v)) return r;
            if (!Number(v, 0.01, 600, o.cpuSeconds))
                return r.error = "--cpu-seconds: '" + v + "' is not a number of seconds (0.01 to 600)", r;
        } else {
            // Plain words without dashes end here too, and so does "--port=80": a value must be an
            // argument of its own.
            r.error = "unknown option '" + a + "' (try --help)";
            return r;
        }
    }
    return r;
}

// The defaults in this text are typed by hand. They must be changed together with the initialisers
// in ServerOptions and, for --threads, with the rule in main: 40 checkers give 160 threads, while
// 32 or fewer give 128.
std::string ServerUsage() {
    return "usage: hopper-server [--port N] [--data-dir DIR] [--db postgresql://...]\n"
           "                     [--host ADDR] [--workers N] [--rate-limit PER_SECOND] [--cpu-seconds S]\n"
           "                     [--check-speed X] [--request-seconds S] [--threads N]\n"
           "                     [--drain-seconds S] [--max-connections N] [--max-connections-per-address N]\n"
           "                     [--idle-seconds S] [--trusted-proxy ADDR]... [--daily-grace-hours H]\n"
           "                     [--check-frames-per-minute N] [--checkers threads|processes]\n"
           "  --port N        listen on port N of --host (default 8080; 0 picks a free one)\n"
           "  --data-dir DIR  where the default SQLite database lives (scores.db)\n"
           "  --db URL        keep the scores in PostgreSQL instead\n"
           "  --host ADDR     the address to listen on (default 127.0.0.1)\n"
           "  --workers N     run checkers working at once (default: one per core)\n"
           "  --checkers threads|processes  checks on threads of the server (default), or each checker\n"
           "                  a process of its own that a crash in a check takes down alone\n"
           "  --rate-limit R  requests a second allowed per client address (default 20; 0: no limit)\n"
           "  --cpu-seconds S with --checkers processes: CPU time one run's check may take beyond its\n"
           "                  length's share (default 2); a thread's check is bounded by its frames\n"
           "  --check-speed X a run's length's share: its claimed play time / X (default 20)\n"
           "  --request-seconds S  time a request may take to arrive, from its first byte (default 10)\n"
           "  --threads N     request threads (default 128, or four a checker when more)\n"
           "  --drain-seconds S  at SIGTERM, time for what is under way to finish (default 10); then\n"
           "                  what is unfinished is answered 503 and the server exits\n"
           "  --max-connections N  open connections in all (default 2048)\n"
           "  --max-connections-per-address N  from one client address (default 64)\n"
           "  --idle-seconds S  a connection between requests is closed after S (default 2)\n"
           "  --trusted-proxy ADDR  a reverse proxy whose X-Forwarded-For names the client (repeatable)\n"
           "  --daily-grace-hours H  a day's board takes runs until H hours after the day (UTC) ends\n"
           "                  (default 6)\n"
           "  --check-frames-per-minute N  run frames one client address may have checked a minute, four\n"
           "                  minutes' worth at once (default 216000, an hour of play; 0: no limit)\n";
}

std::string DefaultServerDataDir() {
    // A variable that is set but empty counts as not set; otherwise the folder would become
    // "/hopper-server" at the root of the file system.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/hopper-server";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/hopper-server";
    // With neither variable the folder is relative, so it depends on the directory the server is
    // started from.
    return "hopper-server-data";
}

}  // namespace hopper::server
