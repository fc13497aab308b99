#pragma once
// The rules every board keeps, checked on the board dump (the same JSON the headless runner
// writes), so the unit tests and the runs of the real binary judge boards alike.
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace hopper::testing {

// Problems found, one line each; empty for a good board. `startRows` is how many rows from row 0
// must be plain safe land (checked only when row 0 is in the dump).
// When the dump holds row 0, also that a route of plain hops (see RouteWalker) reaches its last row.
std::vector<std::string> BoardProblems(const nlohmann::json& dump, int startRows = 4);

// Follows, row by row, every route of plain hops from the character's first cell: a hop goes to
// (x + 1, z) or (x, z + 1) unless a tree or an obstacle without a trap stands there; no route lands
// on a trap tile (of any kind) or off the strip; a landing on a cell marked "glide" carries on to
// the next cell of its chain, except that a tree or an obstacle there leaves it standing on the ice.
// Reads only the dump's kinds, traps and glide marks, apart from the board's own reckoning.
class RouteWalker {
public:
    RouteWalker(int startX, int startZ);
    // The next row's cells as the dump writes them; false once no route reaches the row.
    bool Next(const nlohmann::json& cells);
    // Rows after the first cell's row that some route reaches.
    int rowsReached() const { return rows_; }

private:
    using Cell = std::pair<int, int>;  // x, z
    std::set<Cell> standing_;          // in the last row reached
    std::map<Cell, Cell> gliding_;     // gliding ice of that row, and the cell it carries on to
    int sum_ = 0, rows_ = 0;
    bool lost_ = false;
};

}  // namespace hopper::testing
