#pragma once
// The server's log: one JSON object a line on standard error, each with the time (UTC, ISO 8601),
// a level and an event name, so log tools can read it as it is. Requests, storage failures and
// checker crashes are logged; secrets (tokens, the Authorization header) never are.
#include <nlohmann/json.hpp>
#include <string_view>

namespace hopper::server {

enum class LogLevel { Info, Warning, Error };

// Thread-safe: each line goes out in one write, so lines from several threads never interleave.
void LogEvent(LogLevel level, std::string_view event, nlohmann::json fields = nlohmann::json::object());

// Where the lines go (standard error unless told otherwise); for tests.
void SetLogFd(int fd);

}  // namespace hopper::server
