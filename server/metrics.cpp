/*
 * Keeps request counts and check-time histograms in maps under one mutex, and prints them together
 * with the atomic counters as Prometheus text. Render holds the mutex from start to end, so the
 * maps agree with one another, while the atomics are loaded one at a time and may be from slightly
 * different moments. The openConnections callback also runs under that mutex, so it must not call
 * back into this object's locking methods.
 */
#include "server/metrics.h"

#include <cstdio>

namespace hopper::server {
namespace {

// A label value in the text format: backslash, quote and newline escaped.
std::string Label(const std::string& v) {
    std::string out;
    for (char c : v) {
        if (c == '\\' || c == '"') out += '\\';
        // A raw newline would end the sample line early, so it goes out as a backslash and an n,
        // and the continue keeps the raw character out.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

// Seventeen significant digits bring a double back exactly when read; the price is that 0.1 prints
// as 0.10000000000000001, in the le labels too.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

}  // namespace

// The bounds must stay in ascending order: ObserveCheck stops at the first one that is large
// enough, and Render adds the buckets up in this order.
Metrics::Metrics() : bounds_{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30} {}

void Metrics::CountRequest(const std::string& route, const std::string& method, int status) {
    std::lock_guard lock(mutex_);
    ++requests_[{route, method, status}];
}

void Metrics::ObserveCheck(double seconds, const std::string& outcome) {
    std::lock_guard lock(mutex_);
    // An outcome seen for the first time gets an empty vector here, which is then sized to 16: one
    // slot for each of the 15 bounds and a last one for anything slower.
    std::vector<long>& buckets = checkBuckets_[outcome];
    if (buckets.empty()) buckets.assign(bounds_.size() + 1, 0);
    // Finds the first bound not below the time. 0.003 passes 0.0005, 0.001 and 0.0025 and lands at
    // index 3 (0.005); exactly 0.005 lands there too, as "le" requires; 31 runs off the end into
    // slot 15.
    size_t i = 0;
    while (i < bounds_.size() && seconds > bounds_[i]) ++i;
    ++buckets[i];
    checkSum_[outcome] += seconds;
}

std::string Metrics::Render() const {
    std::string out;
    std::lock_guard lock(mutex_);
    out += "# HELP hopper_http_requests_total Requests answered, by route, method and status.\n";
    out += "# TYPE hopper_http_requests_total counter\n";
    for (const auto& [key, n] : requests_) {
        const auto& [route, method, status] = key;
        out += "hopper_http_requests_total{route=\"" + Label(route.empty() ? "none" : route) + "\",method=\"" +
               Label(method) + "\",status=\"" + std::to_string(status) + "\"} " + std::to_string(n) + "\n";
    }
    out += "# HELP hopper_check_seconds Time a run's check took, by outcome.\n";
    out += "# TYPE hopper_check_seconds histogram\n";
    for (const auto& [outcome, buckets] : checkBuckets_) {
        // Each slot holds only its own checks, but the format wants running totals: slots 2, 0, 1
        // print as 2, 2, 3. After the last slot this is the number of all checks of the outcome,
        // which the _count line reuses.
        long cumulative = 0;
        for (size_t i = 0; i <= bounds_.size(); ++i) {
            cumulative += buckets[i];
            out += "hopper_check_seconds_bucket{outcome=\"" + Label(outcome) + "\",le=\"" +
                   (i < bounds_.size() ? Number(bounds_[i]) : std::string("+Inf")) + "\"} " +
                   std::to_string(cumulative) + "\n";
        }
        // ObserveCheck fills both maps under the same lock, so an outcome with buckets has a sum
        // as well and at() finds it.
        out += "hopper_check_seconds_sum{outcome=\"" + Label(outcome) + "\"} " + Number(checkSum_.at(outcome)) + "\n";
        out += "hopper_check_seconds_count{outcome=\"" + Label(outcome) + "\"} " + std::to_string(cumulative) + "\n";
    }
    auto gauge = [&](const char* name, const char* help, const char* type, long v) {
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " +
               std::to_string(v) + "\n";
    };
    gauge("hopper_checks_queued", "Checks waiting for a checker.", "gauge", checksQueued.load());
    gauge("hopper_checks_running", "Checks being played now.", "gauge", checksRunning.load());
    gauge("hopper_checker_restarts_total", "Checkers that died and were started again.", "counter",
          checkerRestarts.load());
    gauge("hopper_check_frames_total", "Run frames the checks played.", "counter", checkFrames.load());
    gauge("hopper_known_verdicts_total", "Posts answered from a verdict known before, without a check.", "counter",
          knownVerdicts.load());
    gauge("hopper_database_errors_total", "Database calls that failed.", "counter", databaseErrors.load());
    gauge("hopper_open_connections", "Client connections open now.", "gauge",
          openConnections ? openConnections() : 0);
    return out;
}

}  // namespace hopper::server
