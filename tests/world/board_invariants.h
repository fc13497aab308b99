#pragma once
// The rules every board keeps, checked on the board dump (the same JSON the headless runner
// writes), so the unit tests and the runs of the real binary judge boards alike.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace hopper::testing {

// Problems found, one line each; empty for a good board. `startRows` is how many rows from row 0
// must be plain safe land (checked only when row 0 is in the dump).
std::vector<std::string> BoardProblems(const nlohmann::json& dump, int startRows = 4);

}  // namespace hopper::testing
