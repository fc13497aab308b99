// The way through a board: from the character's first cell a route of plain hops (no trap tile, no
// armor, ice glides counted as they carry) reaches every row. The route's own rules on small rows,
// then the real generator over a table of seeds, walked by the tests' own reckoning of the dump.
// HOPPER_ROUTE_SEEDS=A-B and HOPPER_ROUTE_ROWS=N (scripts/check_boards) walk seeds A..B to row N.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/world/board_fixture.h"
#include "tests/world/board_invariants.h"
#include "world/plain_route.h"

namespace hopper::testing {
namespace {

using Footing = PlainRoute::Footing;

// A row of the strip from its first cell (x0, sum - x0): one letter a cell. '.' plain land, '#' a
// rock or a tree, 'T' a trap, '>' ice gliding on toward +x, '^' ice gliding on toward +z, 'o' ice
// that holds (the last cell of its chain).
std::vector<PlainRoute::Cell> Row(int sum, int x0, const std::string& cells) {
    std::vector<PlainRoute::Cell> row;
    for (size_t i = 0; i < cells.size(); ++i) {
        const int x = x0 + static_cast<int>(i);
        PlainRoute::Cell c{x, sum - x};
        const char k = cells[i];
        c.footing = k == '#' ? Footing::Blocked : k == 'T' ? Footing::Trap : Footing::Ground;
        c.glides = k == '>' || k == '^';
        c.glidesLeft = k == '>';
        row.push_back(c);
    }
    return row;
}

TEST(PlainRoute, HopsGoAroundBlocksAndTrapsAndGlidesEndWhereTheIceLetsGo) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;  // rows 1, 2, ... each from x = 0; the start is (0, 0)
        int reached;                    // rows a route reaches
        std::vector<int> standing;      // x of the cells of the last row reached where one can stand
    };
    const Case cases[] = {
        {"both cells ahead blocked", {"##"}, 0, {0}},
        {"a trap is no way on", {"T#"}, 0, {0}},
        {"one open cell is enough", {"#."}, 1, {1}},
        {"no hop starts from gliding ice: the cell beside is out of reach", {"#>", "T.T"}, 1, {}},
        {"a trap where the ice leads", {"#>", "##T"}, 1, {}},
        {"a rock ahead keeps the glider on the ice, free to hop", {"#>", "T.#"}, 2, {1}},
        {"ice that holds is a cell to stand on", {"#o", "#.T"}, 2, {1}},
        {"a chain of two carries twice", {"#^", "#>#", "TT.T"}, 3, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainRoute route;
        route.Begin(0, 0);
        int reached = 0;
        for (size_t r = 0; r < c.rows.size() && route.Advance(Row(static_cast<int>(r) + 1, 0, c.rows[r]));
             ++r)
            ++reached;
        EXPECT_EQ(reached, c.reached);
        EXPECT_EQ(route.rowsTaken(), c.reached);
        EXPECT_EQ(route.standing(), c.standing);
    }
}

TEST(PlainRoute, OpeningsNameTheCellsARouteWouldTakeWereTheyClear) {
    PlainRoute route;
    route.Begin(3, -3);
    ASSERT_TRUE(route.Advance(Row(1, 3, "..")));  // (3,-2) and (4,-3)
    // Ahead of those: x = 3, 4, 5. The trap at x = 6 is out of reach; nearest the path cell first.
    const auto row = Row(2, 2, "#T#TT");
    EXPECT_FALSE(route.Advance(row));
    EXPECT_EQ(route.Openings(row, 3), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(route.Openings(row, 1), (std::vector<int>{1, 2, 3}));
    // A glide into a trap: clearing the trap lets it go on; the rock ahead of other ice would not.
    PlainRoute ice;
    ice.Begin(0, 0);
    ASSERT_TRUE(ice.Advance(Row(1, 0, "#>")));
    const auto next = Row(2, 0, "TTT");
    EXPECT_FALSE(ice.Advance(next));
    EXPECT_EQ(ice.Openings(next, 0), (std::vector<int>{2}));
}

// The tests' own reckoning, on a strip three cells wide: the start (1, -1) in the middle of row 0.
TEST(RouteWalker, FollowsHopsAndGlidesAndSeesWhereNoRouteGoesOn) {
    auto cell = [](int x, int z, const char* kind, const char* trap = nullptr, bool glide = false) {
        return nlohmann::json{{"x", x},
                              {"z", z},
                              {"kind", kind},
                              {"trap", trap ? nlohmann::json(trap) : nlohmann::json(nullptr)},
                              {"glide", glide}};
    };
    const nlohmann::json row0 = {cell(0, 0, "safe"), cell(1, -1, "safe"), cell(2, -2, "safe")};
    struct Case {
        const char* name;
        nlohmann::json row1, row2;
        int reached;
    };
    const Case cases[] = {
        {"trees across the row", {cell(1, 0, "tree"), cell(2, -1, "tree")}, nullptr, 0},
        {"a trap tile of any kind is no way on",
         {cell(1, 0, "obstacle", "mud"), cell(2, -1, "tree", "inverse")},
         nullptr,
         0},
        {"the ice stops short of a rock, and a hop goes on from it",
         {cell(1, 0, "slippy-left", nullptr, true), cell(2, -1, "tree")},
         {cell(1, 1, "safe"), cell(2, 0, "obstacle"), cell(3, -1, "tree")},
         2},
        {"the ice carries into a trap, and the hop beside is never made",
         {cell(1, 0, "slippy-left", nullptr, true), cell(2, -1, "tree")},
         {cell(1, 1, "safe"), cell(2, 0, "tree", "spike"), cell(3, -1, "tree")},
         1},
        {"ice that holds is ground",
         {cell(1, 0, "slippy-left"), cell(2, -1, "tree")},
         {cell(1, 1, "safe"), cell(2, 0, "tree", "spike"), cell(3, -1, "tree")},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RouteWalker walk(1, -1);
        EXPECT_TRUE(walk.Next(row0));
        if (walk.Next(c.row1) && !c.row2.is_null()) walk.Next(c.row2);
        EXPECT_EQ(walk.rowsReached(), c.reached);
    }
}

// A board of the game's own preset grown one row at a time, as hops grow it, every row walked.
struct Walk {
    int rows = 0;  // rows walked after the first
    bool through = true;
    std::string lostAt;
    int cleared = 0, cells = 0;
};

class BoardRouteTest : public BoardTest {
protected:
    // The game scene's board on `seed` (its width, length and preset), in a world of its own.
    Walk WalkBoard(uint64_t seed, int rows) {
        engine::World own;
        engine::World::SetCurrent(&own);
        engine::Random::InitState(seed);
        content::AddBoard(own);
        own.Frame(1.0 / 60.0);
        Walk w;
        BoardManager* b = BoardManager::instance.get();
        if (!b) {
            ADD_FAILURE() << "no board";
            return w;
        }
        RouteWalker walker(b->boardRow / 2, -(b->boardRow / 2));
        auto take = [&](const BoardManager::RowRecord& row) {
            w.cells += static_cast<int>(row.cells.size());
            if (w.through && !walker.Next(BoardManager::RowJson(row)["cells"])) {
                w.through = false;
                w.lostAt = BoardManager::RowGroupName(row.number);
            }
        };
        for (const auto& row : b->rows()) take(row);
        while (-b->rows().back().number < rows) {
            b->DestroyAndSpawnNewLand();
            take(b->rows().back());
        }
        w.rows = walker.rowsReached();
        w.cleared = b->cellsCleared();
        engine::World::SetCurrent(&world);
        return w;
    }
};

TEST_F(BoardRouteTest, EveryBoardOfTheTableHasAWayThroughItsFirstThousandRows) {
    int cleared = 0, cells = 0;
    for (uint64_t seed : {1u, 3u, 12u, 21u, 82u, 130u, 183u, 188u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Walk w = WalkBoard(seed, 1000);
        EXPECT_TRUE(w.through) << "no route of plain hops reaches " << w.lostAt;
        EXPECT_EQ(w.rows, 1000);
        cleared += w.cleared;
        cells += w.cells;
    }
    // Mending is rare: the rules alone give the way through nearly everywhere.
    EXPECT_GT(cleared, 0) << "the table holds boards the rules alone would wall";
    EXPECT_LT(cleared * 200, cells) << cleared << " of " << cells << " cells cleared";
}

// The long check: every seed of a range to a given row, with the figure printed.
TEST_F(BoardRouteTest, SeedsOfARangeHaveAWayThroughToTheRowAsked) {
    const char* seedsText = std::getenv("HOPPER_ROUTE_SEEDS");
    if (!seedsText) GTEST_SKIP() << "HOPPER_ROUTE_SEEDS=A-B (scripts/check_boards) walks seeds A..B";
    int first = 1, last = 1;
    if (std::sscanf(seedsText, "%d-%d", &first, &last) < 2) last = first;
    const char* rowsText = std::getenv("HOPPER_ROUTE_ROWS");
    const int rows = rowsText ? std::max(1, std::atoi(rowsText)) : 2000;
    int through = 0, cleared = 0, cells = 0;
    for (int seed = first; seed <= last; ++seed) {
        const Walk w = WalkBoard(static_cast<uint64_t>(seed), rows);
        if (w.through && w.rows >= rows)
            ++through;
        else
            ADD_FAILURE() << "seed " << seed << ": no route of plain hops reaches " << w.lostAt;
        cleared += w.cleared;
        cells += w.cells;
    }
    std::printf(
        "route: seeds %d-%d: %d of %d boards have a route of plain hops to row %d (glides counted); "
        "%d of %d cells cleared\n",
        first, last, through, last - first + 1, rows, cleared, cells);
}

}  // namespace
}  // namespace hopper::testing
