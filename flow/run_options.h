#pragma once
// Switches a scripted run hands to the game (generation tests and benchmarks), and the hooks the
// game offers back to the runner. A normal run leaves all of them at their defaults.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/context.h"
#include "replay/replay.h"

namespace hopper {

struct RunOptions {
    int growRows = 0;  // recycle this many rows right after the board's set-up, as that many hops would
    // Gives the live board as JSON text; set by the board while one exists. False on failure.
    std::function<bool(std::string& text, std::string& error)> dumpBoard;
    // The animal every run plays as (upper-case name), unlocked or not; empty: the profile's choice.
    std::string character;
    // A recorded run the next run plays back (taken by it): its seed, character and touches.
    std::optional<replay::Replay> playback;
    // Every run is on today's board: the day's seed, the day's name in its record (--daily).
    bool daily = false;
    // The menu's choice for the runs from now on: today's board (its TODAY button) ...
    bool todayChosen = false;
    // ... or one seed's board (a watched run's, played again). Neither: a fresh board every run.
    std::optional<uint64_t> boardSeed;

    // The current game's.
    static RunOptions& Get() { return engine::Context::Current().Get<RunOptions>(); }
};

}  // namespace hopper
