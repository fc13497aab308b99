#pragma once
// The two ways the game runs: in a window as a player sees it, and headless with fixed 1/60 s frames
// driven by a tap script (tests, benchmarks, bots). Both step the world through the one frame loop
// of the run simulation (replay/simulation), which also sets the game up.
#include <iosfwd>

#include "app/options.h"

namespace hopper::app {

// Runs the game as the options say; returns the process exit code (2 for a bad option or token).
int Run(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace hopper::app
