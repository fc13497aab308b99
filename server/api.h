#pragma once
// The score service's HTTP face: runs in, leaderboards out, health and metrics for the operator.
// Every answer is JSON (the metrics excepted); every refusal says why in its "error" field.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "server/store.h"
#include "server/verifier.h"

namespace hopper::server {

class HttpServer;
class Metrics;

struct ApiLimits {
    double requestsPerSecond = 20;  // per client address; 0 turns the limit off
    double burst = 40;
    int maxRows = 100;
    int defaultRows = 10;
    // A day's board takes runs from a little before its start (clocks differ) until this long after
    // its end (a run made offline waits in its game until it can be sent).
    std::chrono::seconds dailyEarly{10 * 60};
    std::chrono::seconds dailyGrace{6 * 3600};
    // Run frames one client address may have checked a minute (an hour of play), and four minutes'
    // worth at once: what a check costs is paid for before it is made. 0 turns the budget off.
    double checkFramesPerMinute = 216000;
    size_t knownVerdicts = 65536;  // verdicts kept, so a replay sent again is not checked again
};

// A token bucket per client address.
class RateLimiter {
public:
    RateLimiter(double perSecond, double burst) : rate_(perSecond), burst_(burst) {}
    // False when the client has used up its allowance; `retryAfter` then says when to come back.
    bool Allow(const std::string& client, std::chrono::steady_clock::time_point now, int& retryAfterSeconds,
               double cost = 1.0);
    // Gives back what a request was charged and did not use.
    void Refund(const std::string& client, double amount);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point last;
    };
    double rate_, burst_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};

// What a client may call itself and what a board may be called.
bool IsPlayerId(const std::string& text);
bool IsBoardName(const std::string& text);

// Whether `board` takes runs at `now`: "any" always; a day's board within its window. Empty when it
// does, else why not.
std::string BoardClosed(const std::string& board, std::chrono::system_clock::time_point now,
                        const ApiLimits& limits);

// Wires the routes into `http`, and the request log and metrics into its exchanges.
void MountApi(HttpServer& http, Store& store, RunChecker& checker, const ApiLimits& limits, Metrics& metrics);

}  // namespace hopper::server
