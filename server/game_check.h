#pragma once
// The game's side of a run check: the worker process sets the game up once, then plays each replay.
#include <iosfwd>

#include "server/verifier.h"

namespace hopper::server {

// Installs the game headless (templates, configuration, a throw-away data folder). False, with one
// line on `err`, when the game cannot be set up.
bool SetUpGameForChecks(std::ostream& err);
Verdict CheckReplay(const std::string& replayText);

}  // namespace hopper::server
