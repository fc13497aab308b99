// A bounded load on a score server over loopback: C clients for S seconds, each posting honest runs
// (made here by playing the game) and reading the board in turn. Prints the latencies, and with
// --acked FILE writes every acknowledged run (player and score) so a later --check FILE can prove
// that none of them was lost (after a kill -9 or a database restart in between).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "replay/replay.h"
#include "replay/simulation/simulation.h"
#include "server/game_check.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Loads a score server with replays it plays itself, and can later confirm that acknowledged runs
// are still there. The options become one Args, and main then checks a list of acknowledged runs,
// times the replay checks in this process, or runs the load. In a load the client threads draw run
// numbers from one shared counter, keep their own latencies and merge them under a mutex as they
// end. Player names join the seed base and the run number, so loads sharing a base need --skip
// ranges that don't overlap. The figures are read only after every client has been joined.
struct Args {
    std::string host = "127.0.0.1";
    int port = 8080;
    int clients = 64;
    double seconds = 30;
    int runs = 400;       // distinct honest runs to make before the load
    int getsPerPost = 1;  // board reads between two posts
    // File names; an empty one means the option was not given and its step is left out.
    std::string acked, check, ready, runsFile;
    bool getOnly = false;  // board reads only (the board must hold runs already)
    uint64_t seedBase = 1;
    long skip = 0;  // the first run (and player number) this load posts
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

// One honest run: seed and taps from its number, the claim whatever they play to.
std::string MakeRun(const Args& a, int i) {
    {
        hopper::replay::Replay r;
        r.seed = a.seedBase + static_cast<uint64_t>(i);
        r.character = "CHICKEN";
        r.frames = 36000;
        r.cause = "ground";
        // Between 4 and 26 taps, 18 frames apart, going left where t + i divides by 3. Run 0 taps
        // at frames 30, 48, 66 and 84: left, right, right, left.
        for (int t = 0; t < 4 + i % 23; ++t)
            r.taps.push_back(
                {30 + t * 18, (t + i) % 3 ? hopper::replay::Side::Right : hopper::replay::Side::Left});
        // Played before it is written, since the claimed score comes from the outcome. If the game
        // is not over by then, the cause and the frame count set above stand.
        const hopper::replay::RunOutcome played = hopper::replay::PlayRun(r);
        r.score = played.record.score;
        r.cause = played.over ? played.record.cause : r.cause;
        // The taps planned beyond the end go next: a run over at frame 60 keeps those at 30 and 48
        // and drops 66 and 84. A tap on the last frame itself stays.
        r.frames = played.over ? played.record.frames : r.frames;
        while (!r.taps.empty() && r.taps.back().frame > r.frames) r.taps.pop_back();
        return hopper::replay::WriteReplay(r);
    }
}

// The runs of the load, made on every core (each thread plays in a game of its own), or read from
// --runs-file when it holds them (making thousands takes a while; the file keeps them for the next load).
std::vector<std::string> MakeRuns(const Args& a) {
    std::vector<std::string> runs;
    const std::string tag = "seed-base " + std::to_string(a.seedBase) + " runs " + std::to_string(a.runs);
    if (!a.runsFile.empty()) {
        std::ifstream in(a.runsFile);
        std::string head;
        // The first line must match exactly, such as "seed-base 1 runs 400"; a file made for other
        // values is passed over and rewritten below.
        if (std::getline(in, head) && head == tag) {
            for (std::string line; std::getline(in, line);)
                if (!line.empty()) runs.push_back(line + "\n");
            // A file with too few or too many runs is not used either: all of them are made anew.
            if (static_cast<int>(runs.size()) == a.runs) return runs;
        }
        runs.clear();
    }
    // Sized before the threads start, so the vector never moves while they write into it.
    runs.resize(static_cast<size_t>(a.runs));
    std::atomic<int> next{0};
    std::vector<std::thread> makers;
    // hardware_concurrency may answer 0, hence the floor of one; the loop below starts at most
    // four makers.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < std::min<unsigned>(cores, 4); ++t)
        makers.emplace_back([&] {
            // The atomic counter hands each index to one thread, so no slot is written twice and
            // no lock is needed. Run i lands in slot i whichever thread made it.
            for (int i; (i = next++) < a.runs;) runs[static_cast<size_t>(i)] = MakeRun(a, i);
        });
    for (auto& t : makers) t.join();
    if (!a.runsFile.empty()) {
        std::ofstream out(a.runsFile);
        out << tag << "\n";
        for (const std::string& r : runs) out << r;  // each ends in a newline
    }
    return runs;
}

// Asks for each listed player in turn and compares the score on the board with the acknowledged
// one. A file that is absent or empty gives a total of 0, which counts as failure, so a check that
// checked nothing cannot pass.
int Check(const Args& a) {
    std::ifstream in(a.check);
    httplib::Client c(a.host, a.port);
    c.set_read_timeout(30, 0);
    int total = 0, missing = 0;
    std::string player;
    long long score;
    while (in >> player >> score) {
        ++total;
        auto r = c.Get(("/v1/leaderboard?limit=1&player=" + player).c_str());
        // Parsing without exceptions: a broken body, like a missing answer or another status,
        // yields a value that is no object, and the run counts as missing.
        json body = r && r->status == 200 ? json::parse(r->body, nullptr, false) : json();
        bool there = body.is_object() && body["player"].is_object() && body["player"]["score"] == score;
        if (!there) {
            ++missing;
            std::cerr << "missing: " << player << " " << score << (r ? "" : " (no answer)") << "\n";
        }
    }
    std::printf("acknowledged runs checked: %d, missing: %d\n", total, missing);
    return missing == 0 && total > 0 ? 0 : 1;
}

const char* kUsage =
    "usage: hopper_server_load [--port N] [--clients N] [--seconds S] [--runs N] [--gets-per-post N]\n"
    "                          [--get-only 0|1] [--seed-base N] [--acked FILE] [--ready FILE]\n"
    "                          [--runs-file FILE] [--skip N]\n"
    "       hopper_server_load --check FILE [--port N]\n"
    "  A bounded load on a score server on 127.0.0.1: each client posts honest runs (made here by\n"
    "  playing the game) and reads the board in turn, then the latencies are printed.\n"
    "  --port N          the server's port (default 8080)\n"
    "  --clients N       clients at once (default 64)\n"
    "  --seconds S       how long (default 30); 0: time the checks in this process, no server\n"
    "  --runs N          distinct runs to make first (default 400)\n"
    "  --gets-per-post N board reads between two posts (default 1)\n"
    "  --get-only 0|1    1: board reads only (the board must hold runs already)\n"
    "  --seed-base N     the first run's seed (default 1); players are named after it\n"
    "  --acked FILE      append every acknowledged run (player and score) to FILE\n"
    "  --ready FILE      write FILE once the load starts (drills time their faults from it)\n"
    "  --runs-file FILE  keep the runs made in FILE and take them from it next time\n"
    "  --skip N          start at the Nth run (two loads on two servers post different runs)\n"
    "  --check FILE      check that every run in FILE is on the server's board (exit 1 if not)\n";

// One option's value as a whole number in [min, max]; false (with a line on stderr) when it is not.
bool WholeNumber(const std::string& option, const std::string& text, long long min, long long max,
                 long long& out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The empty text needs its own test: strtoll would give 0 with `end` on the terminator, which
    // passes wherever min is 0.
    if (text.empty() || *end != '\0' || errno != 0 || v < min || v > max) {
        std::cerr << "hopper_server_load: " << option << ": '" << text << "' is not a whole number from " << min
                  << " to " << max << "\n";
        return false;
    }
    out = v;
    return true;
}

// The command line; nothing (after a line on stderr, or the usage for --help) when the tool should
// stop with `exitCode`.
std::optional<Args> ParseArgs(int argc, char** argv, int& exitCode) {
    Args a;
    // Every early return below means a bad command line, except --help, which sets 0.
    exitCode = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        if (k == "--help" || k == "-h") {
            std::cout << kUsage;
            exitCode = 0;
            return std::nullopt;
        }
        // Past --help every option takes a value, so a last argument standing alone is an error.
        if (i + 1 >= argc) {
            std::cerr << "hopper_server_load: " << (k.rfind("--", 0) == 0 ? k + " needs a value" : "unknown argument '" + k + "'")
                      << " (try --help)\n";
            return std::nullopt;
        }
        // Takes the next argument whatever it looks like: in "--port --clients" the second word
        // becomes the port's value and is then turned down as no number.
        const std::string v = argv[++i];
        long long n = 0;
        if (k == "--port") {
            if (!WholeNumber(k, v, 1, 65535, n)) return std::nullopt;
            a.port = static_cast<int>(n);
        } else if (k == "--clients") {
            if (!WholeNumber(k, v, 1, 4096, n)) return std::nullopt;
            a.clients = static_cast<int>(n);
        } else if (k == "--seconds") {
            char* end = nullptr;
            a.seconds = std::strtod(v.c_str(), &end);
            // Written as a negated range so that "nan", which strtod accepts, is refused too.
            if (v.empty() || *end != '\0' || !(a.seconds >= 0 && a.seconds <= 86400)) {
                std::cerr << "hopper_server_load: --seconds: '" << v << "' is not a number of seconds (0 to 86400)\n";
                return std::nullopt;
            }
        } else if (k == "--runs") {
            if (!WholeNumber(k, v, 1, 1000000, n)) return std::nullopt;
            a.runs = static_cast<int>(n);
        } else if (k == "--gets-per-post") {
            if (!WholeNumber(k, v, 0, 1000, n)) return std::nullopt;
            a.getsPerPost = static_cast<int>(n);
        } else if (k == "--get-only") {
            if (!WholeNumber(k, v, 0, 1, n)) return std::nullopt;
            a.getOnly = n == 1;
        } else if (k == "--seed-base") {
            // The ceiling of 2^62 leaves room to add a run's number to the seed within 64 bits.
            if (!WholeNumber(k, v, 0, (1LL << 62), n)) return std::nullopt;
            a.seedBase = static_cast<uint64_t>(n);
        } else if (k == "--acked") {
            a.acked = v;
        } else if (k == "--check") {
            a.check = v;
        } else if (k == "--ready") {
            a.ready = v;
        } else if (k == "--skip") {
            if (!WholeNumber(k, v, 0, 1000000000, n)) return std::nullopt;
            a.skip = static_cast<long>(n);
        } else if (k == "--runs-file") {
            a.runsFile = v;
        } else {
            std::cerr << "hopper_server_load: unknown option '" << k << "' (try --help)\n";
            return std::nullopt;
        }
    }
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    std::optional<Args> parsed = ParseArgs(argc, argv, exitCode);
    if (!parsed) return exitCode;
    const Args& a = *parsed;
    if (!a.check.empty()) return Check(a);

    std::vector<std::string> runs = MakeRuns(a);
    if (runs.empty()) return 1;
    if (a.seconds <= 0) {
        // In this process, no HTTP and no database: what one check of these runs costs one core.
        long frames = 0;
        auto t0 = Clock::now();
        for (const std::string& r : runs) frames += hopper::server::CheckReplay(r).frames;
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        // Frames are turned into play time at 60 a second: 36000 frames checked in 2 s are 600 s
        // of play, or 300x.
        std::printf("checks in-process: %zu runs, %.1f ms a run, %.1f runs/s, %.0fx real time (%ld frames)\n",
                    runs.size(), 1000.0 * s / static_cast<double>(runs.size()),
                    static_cast<double>(runs.size()) / s, static_cast<double>(frames) / 60.0 / s, frames);
        return 0;
    }
    std::fprintf(stderr, "server_load: %zu runs made; %d clients for %.0f s on %s:%d\n", runs.size(),
                 a.clients, a.seconds, a.host.c_str(), a.port);

    // Comes after the runs are made, so that time is not part of the load. The stream closes
    // within this statement, leaving nothing in a buffer while the load runs.
    if (!a.ready.empty()) std::ofstream(a.ready) << "load\n";  // the drills time their faults from here
    // Guards postMs, getMs and the acked file; the counters are atomic and need no lock.
    std::mutex mutex;
    std::vector<double> postMs, getMs;
    std::atomic<long> stored{0}, duplicates{0}, refused{0}, busy{0}, failed{0}, gets{0};
    std::ofstream acked;
    // Appends, so several loads can gather their runs in one file for a single --check.
    if (!a.acked.empty()) acked.open(a.acked, std::ios::app);
    std::atomic<size_t> nextRun{static_cast<size_t>(a.skip)};
    // Bounds the start of requests, not their end: one under way at this moment is still waited
    // for, so the clients can finish later.
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(a.seconds * 1000));

    std::vector<std::thread> clients;
    for (int id = 0; id < a.clients; ++id) {
        clients.emplace_back([&, id] {
            // One client a thread, kept alive, so connections are reused and not shared between
            // threads.
            httplib::Client c(a.host, a.port);
            c.set_connection_timeout(2, 0);
            c.set_read_timeout(30, 0);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            std::vector<double> myPost, myGet;
            // One board read, timed; the post loop and the board-only load both make them.
            auto readBoard = [&](const std::string& player) {
                auto t1 = Clock::now();
                auto b = c.Get(("/v1/leaderboard?limit=10&player=" + player).c_str());
                double gms = std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
                if (b && b->status == 200) {
                    myGet.push_back(gms);
                    ++gets;
                } else {
                    ++failed;
                }
            };
            while (Clock::now() < end) {
                size_t n = nextRun++;
                if (a.getOnly) {
                    // The number wraps at the count of runs: with 400 runs and seed base 1 the
                    // names go from load-1-0 to load-1-399, the players that a posting load
                    // without --skip starts with.
                    readBoard("load-" + std::to_string(a.seedBase) + "-" + std::to_string(n % runs.size()));
                    continue;
                }
                const std::string& replay = runs[n % runs.size()];
                // Each post is a new player, so its acknowledgement can be checked on its own later.
                std::string player = "load-" + std::to_string(a.seedBase) + "-" + std::to_string(n);
                // The time covers building the JSON body as well as the round trip.
                auto t0 = Clock::now();
                auto r = c.Post("/v1/runs", json{{"player", player}, {"replay", replay}}.dump(),
                                "application/json");
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                // The run's number is spent and not tried again, and nothing goes to the acked
                // file. The pause keeps clients from spinning while the server is down.
                if (!r) {
                    ++failed;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                // Any answer counts toward the latencies, whatever its status.
                myPost.push_back(ms);
                if (r->status == 201) {
                    ++stored;
                    json body = json::parse(r->body, nullptr, false);
                    // Held over the write and its flush, so lines from two clients never mix and
                    // each acknowledged run leaves the program at once.
                    std::lock_guard lock(mutex);
                    if (acked.is_open())
                        acked << player << " " << body.value("score", -1LL) << "\n" << std::flush;
                } else if (r->status == 200) {
                    ++duplicates;
                } else if (r->status == 422) {
                    ++refused;
                } else {
                    ++busy;
                }
                // The end is tested before each read, so a large --gets-per-post does not stretch
                // the load.
                for (int g = 0; g < a.getsPerPost && Clock::now() < end; ++g) readBoard(player);
            }
            // Merged once, as the thread ends, so recording a latency never waits on other
            // clients.
            std::lock_guard lock(mutex);
            postMs.insert(postMs.end(), myPost.begin(), myPost.end());
            getMs.insert(getMs.end(), myGet.begin(), myGet.end());
        });
    }
    for (auto& t : clients) t.join();
    // The last figure also takes in board reads that got no answer or a status other than 200.
    std::printf(
        "posts: %zu answered (%ld stored, %ld duplicates, %ld refused, %ld busy/other), %ld without answer\n",
        postMs.size(), stored.load(), duplicates.load(), refused.load(), busy.load(), failed.load());
    // Rates divide by the seconds asked for, not those elapsed: 3000 answers to a 30 s load print
    // as 100.0 a second.
    std::printf("POST /v1/runs        p50 %.1f ms  p99 %.1f ms  (%.1f answered/s)\n", Percentile(postMs, 0.5),
                Percentile(postMs, 0.99), static_cast<double>(postMs.size()) / a.seconds);
    std::printf("verified and stored  %.1f runs/s\n", static_cast<double>(stored.load()) / a.seconds);
    std::printf("GET  /v1/leaderboard p50 %.1f ms  p99 %.1f ms  (%.1f answered/s)\n", Percentile(getMs, 0.5),
                Percentile(getMs, 0.99), static_cast<double>(getMs.size()) / a.seconds);
    return 0;
}
