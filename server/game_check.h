#pragma once
// The game's side of a run check: the run simulation plays each replay again (it sets the game up
// at its first run).
#include <string>

#include "server/verifier.h"

namespace hopper::server {

Verdict CheckReplay(const std::string& replayText);

}  // namespace hopper::server
