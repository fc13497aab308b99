#pragma once
// The command line of the `hopper` binary. Every wrong option, value or token is reported as one
// line naming it, and the program exits with code 2.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hopper::app {

struct Options {
    bool headless = false;
    std::optional<uint64_t> seed;
    std::string scene = "InMenuV2";
    std::optional<std::string> dataDir;
    std::optional<std::string> assetsDir;  // another copy of the assets (tests, modders)
    std::string taps;
    std::optional<int> frames;
    bool events = false;
    std::set<std::string> eventExtras;  // --events=sound adds the "sound" events
    std::optional<int> grow;
    std::optional<std::string> dumpBoard;
    std::optional<std::string> server;  // the score server, instead of the one config.json names
    bool daily = false;                 // --daily: every run is on today's board (its seed is the day's)
    std::optional<std::string> screenshot;
    int width = 540;
    int height = 960;
    bool help = false;
    std::optional<std::string> character;  // --character NAME: a headless run's animal, unlocked or not
    std::optional<std::string> replay;     // --replay FILE: play a recorded run back
    std::optional<std::string> verify;     // --verify FILE: re-simulate it and check its claims
    std::optional<std::string> watch;      // --watch ID|URL: a score server's run, watched in the game
};

struct ParseResult {
    Options options;
    std::string error;  // empty when the command line is good
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string Usage();

// One step of a tap script: what the player does during `frames` frames.
struct TapStep {
    enum class Kind { Idle, Left, Right, Space, Escape, Widget } kind = Kind::Idle;
    int frames = 1;
    std::string widget;  // for Widget
    std::string token;   // as written, for messages
};

// The longest script: about 46 hours of frames at 60 a second, far inside an int with the extra
// second the runner adds.
inline constexpr int64_t kMaxScriptFrames = 10'000'000;

// Parses a tap script; on a bad token returns false with a message naming it. A wait is `wS`, S in
// decimal seconds from 0.01 to 3600; a script longer than kMaxScriptFrames is refused.
bool ParseTapScript(const std::string& script, std::vector<TapStep>& steps, std::string& error);
int ScriptFrames(const std::vector<TapStep>& steps);

}  // namespace hopper::app
