#pragma once
// Switches a scripted run hands to the game (generation tests and benchmarks), and the hooks the
// game offers back to the runner. A normal run leaves all of them at their defaults.
#include <functional>
#include <string>

namespace hopper {

struct RunOptions {
    int growRows = 0;  // recycle this many rows right after the board's set-up, as that many hops would
    // Gives the live board as JSON text; set by the board while one exists. False on failure.
    std::function<bool(std::string& text, std::string& error)> dumpBoard;

    static RunOptions& Get() {
        static RunOptions o;
        return o;
    }
};

}  // namespace hopper
