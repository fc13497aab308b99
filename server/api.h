#pragma once
// The score service's HTTP face: runs in, leaderboards out, a health check. Every answer is JSON;
// every refusal says why in its "error" field.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "server/store.h"
#include "server/verifier.h"

namespace httplib {
class Server;
}

namespace hopper::server {

struct ApiLimits {
    size_t maxBody = 256 * 1024;    // a long run's replay is a few tens of kilobytes
    double requestsPerSecond = 20;  // per client address; 0 turns the limit off
    double burst = 40;
    int maxRows = 100;
    int defaultRows = 10;
};

// A token bucket per client address.
class RateLimiter {
public:
    RateLimiter(double perSecond, double burst) : rate_(perSecond), burst_(burst) {}
    // False when the client has used up its allowance; `retryAfter` then says when to come back.
    bool Allow(const std::string& client, std::chrono::steady_clock::time_point now, int& retryAfterSeconds);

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

// Wires the routes into `http` (limits, timeouts and error pages included).
void MountApi(httplib::Server& http, Store& store, RunChecker& checker, const ApiLimits& limits);

}  // namespace hopper::server
