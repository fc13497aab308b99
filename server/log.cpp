/*
 * Builds one JSON line from the time, a level, an event name and the caller's fields, and writes
 * it straight to a file descriptor with no buffer of its own. The descriptor is the one piece of
 * state calls share: SetLogFd swaps it and LogEvent reads it once per line, so a swap takes effect
 * from the next line on.
 */
#include "server/log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace hopper::server {
namespace {

std::atomic<int> logFd{2};

std::string Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    // The milliseconds within the current second: a count ending in 5123 gives 123.
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm utc{};
    gmtime_r(&secs, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
    return text;
}

const char* LevelName(LogLevel l) {
    switch (l) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

}  // namespace

void LogEvent(LogLevel level, std::string_view event, nlohmann::json fields) {
    // In a fixed order, the time first, so a line reads well to people too.
    nlohmann::ordered_json line = {{"ts", Now()}, {"level", LevelName(level)}, {"event", event}};
    // A field called ts, level or event replaces the value set above; fields that are not an
    // object are dropped.
    if (fields.is_object())
        for (auto& [key, value] : fields.items()) line[key] = value;
    // Invalid UTF-8 becomes the replacement character; the default handler would throw out of the
    // logging call.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    const int fd = logFd.load();
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        // A signal before any byte was written is no failure, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a log nobody reads does not stop the server
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void SetLogFd(int fd) {
    logFd = fd;
}

}  // namespace hopper::server
