#pragma once
// Where a character can get to by plain hops: never onto a trap tile, never through a rock that
// armor knocked aside, and carried along ice exactly as the ice carries it: a landing on gliding ice
// ends where its chain lets go, or on the ice itself when a rock or a tree stands in the cell ahead.
//
// The board offers it every row it makes, in order. When no cell of a new row can be reached, the
// board clears one of the cells `Openings` names and offers the row again, so a board always has a
// way through from the character's first cell to any row. A row of the strip holds at most 64 cells.
#include <cstdint>
#include <vector>

namespace hopper {

class PlainRoute {
public:
    enum class Footing : uint8_t {
        Ground,   // a cell to land and stand on (or to glide on from, see `glides`)
        Blocked,  // a rock or a tree: a hop toward it is a bump, and ice stops short of it
        Trap,     // a trap tile: no plain route lands there
    };
    struct Cell {
        int x = 0, z = 0;
        Footing footing = Footing::Ground;
        bool glides = false;      // a landing here carries on to the next cell of its chain
        bool glidesLeft = false;  // that cell is toward +x (else toward +z)
    };

    // The character's first cell; the route starts over from there.
    void Begin(int x, int z);
    // The next row, its cells in order along the row. True when a route reaches some cell of it; false
    // leaves the route as it was, so the row can be mended and offered again.
    bool Advance(const std::vector<Cell>& row);
    // The cells of `row` (indices, nearest the index `near` first) that a route would reach, were
    // they plain ground: the cells to clear after Advance refused the row. Empty only when the route
    // itself is lost, which a board made by the rules never does.
    std::vector<int> Openings(const std::vector<Cell>& row, int near) const;

    // The last row taken: the cells where a character can come to rest, and the gliding ice it can
    // be carried across (both as x, the row fixes z).
    const std::vector<int>& standing() const { return standX_; }
    const std::vector<int>& gliding() const { return glideX_; }
    int rowsTaken() const { return rows_; }

private:
    struct Reach {
        std::vector<uint8_t> lands;  // per cell of the row: some route arrives there
        std::vector<uint8_t> hopTo;  // per cell: a hop from a standing cell aims there
        std::vector<uint8_t> glideTo;
    };
    Reach Arrivals(const std::vector<Cell>& row) const;

    int rowSum_ = 0;                    // x + z of the last row taken
    std::vector<int> standX_, glideX_;  // that row's cells, by x
    std::vector<uint8_t> glideLeft_;    // per glideX_ entry: its chain goes on toward +x
    int rows_ = 0;
};

}  // namespace hopper
