#pragma once
// What an operator watches, served as GET /metrics in the Prometheus text format: requests by route
// and status, how long checks take, checks waiting and running, checker restarts, database errors
// and open connections. Every counter is safe to bump from any thread.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace hopper::server {

class Metrics {
public:
    Metrics();

    // `route` is the route's pattern ("" for a request that matched none).
    void CountRequest(const std::string& route, const std::string& method, int status);
    // One finished check, by its outcome ("verified", "rejected", "unreadable", "failed", ...).
    void ObserveCheck(double seconds, const std::string& outcome);

    std::atomic<long> checksQueued{0};
    std::atomic<long> checksRunning{0};
    std::atomic<long> checkerRestarts{0};
    std::atomic<long> checkFrames{0};   // frames the checks played, all told
    std::atomic<long> knownVerdicts{0};  // posts answered from a verdict known before
    std::atomic<long> databaseErrors{0};
    std::function<long()> openConnections;  // read when rendered

    std::string Render() const;

private:
    mutable std::mutex mutex_;
    std::map<std::tuple<std::string, std::string, int>, long> requests_;
    std::vector<double> bounds_;  // the check histogram's upper bounds, in seconds
    std::map<std::string, std::vector<long>> checkBuckets_;  // per outcome: counts per bound, then +Inf
    std::map<std::string, double> checkSum_;
};

}  // namespace hopper::server
