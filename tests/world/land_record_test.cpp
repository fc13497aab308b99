// The land record: one kind per generated cell, asked about the row behind.
#include "world/land_record.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "world/board_manager.h"

namespace hopper {
namespace {

// Checks a record that maps whole-number cell positions to a land kind, over a table of small
// layouts. Each case fills a fresh record, reads every cell back, offers each a second kind,
// probes positions around it, and then changes the first cell. The change comes last because the
// checks before it compare against the kinds as first told. A second test takes the board's kind
// names to the enum and back.
struct Cell {
    int x, y, z;
    LandKind kind;
};

TEST(LandRecord, AnswersForEveryCellItWasToldAndNoneForTheRest) {
    struct Case {
        const char* name;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {"two rows of a board, diagonal after diagonal",
         {{0, 0, 0, LandKind::Safe},
          {1, 0, -1, LandKind::Tree},
          {2, 0, -2, LandKind::SlippyLeft},
          {1, 0, 0, LandKind::EnemyRight},
          {2, 0, -1, LandKind::Obstacle}}},
        {"negative positions", {{-3, 0, 5, LandKind::SlippyRight}, {-2, 0, 4, LandKind::EnemyLeft}}},
        {"off the pattern: a gap, a step back, a cell above",
         {{0, 0, 0, LandKind::Safe},
          {5, 0, 0, LandKind::Tree},
          {-1, 0, 1, LandKind::Obstacle},
          {0, 1, 0, LandKind::SlippyLeft},
          {3, 0, -3, LandKind::EnemyLeft}}},
        {"a row written from its far end", {{2, 0, -2, LandKind::Safe}, {1, 0, -1, LandKind::Tree}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LandRecord r;
        for (const Cell& cell : c.cells) EXPECT_TRUE(r.Add(cell.x, cell.y, cell.z, cell.kind));
        EXPECT_EQ(r.size(), c.cells.size());
        for (const Cell& cell : c.cells) EXPECT_EQ(r.At(cell.x, cell.y, cell.z), cell.kind);
        for (const Cell& cell : c.cells) {
            EXPECT_FALSE(r.Add(cell.x, cell.y, cell.z, LandKind::Tree)) << "a cell is recorded once";
            EXPECT_EQ(r.At(cell.x, cell.y, cell.z), cell.kind) << "...and keeps its first kind";
            // An offset may land on another told cell, so `told` rules those out first: in the
            // third case (0, 1, 0) moved by (0, -1, 0) is (0, 0, 0), which was told Safe.
            for (auto [dx, dy, dz] : {std::tuple{1, 0, 1}, {0, 0, 7}, {0, -1, 0}, {-9, 0, 0}}) {
                bool told = false;
                for (const Cell& o : c.cells)
                    told |= o.x == cell.x + dx && o.y == cell.y + dy && o.z == cell.z + dz;
                if (!told) EXPECT_EQ(r.At(cell.x + dx, cell.y + dy, cell.z + dz), LandKind::None);
            }
        }
        EXPECT_EQ(r.size(), c.cells.size());
        // A cell cleared to plain land: that cell alone changes, and a cell never told stays unknown.
        const Cell& first = c.cells.front();
        // True is expected even where the first cell is Safe already; the case of negative
        // positions starts with SlippyRight and so sees its kind really change.
        EXPECT_TRUE(r.Change(first.x, first.y, first.z, LandKind::Safe));
        EXPECT_EQ(r.At(first.x, first.y, first.z), LandKind::Safe);
        for (size_t i = 1; i < c.cells.size(); ++i)
            EXPECT_EQ(r.At(c.cells[i].x, c.cells[i].y, c.cells[i].z), c.cells[i].kind);
        // A change must not add a cell, hence the unchanged size below.
        EXPECT_FALSE(r.Change(first.x + 100, first.y, first.z, LandKind::Safe));
        EXPECT_EQ(r.At(first.x + 100, first.y, first.z), LandKind::None);
        EXPECT_EQ(r.size(), c.cells.size());
    }
}

TEST(LandRecord, KindsReadBackByTheBoardsNames) {
    for (const char* name : {land::kSafe, land::kSlippyLeft, land::kSlippyRight, land::kEnemyLeft,
                             land::kEnemyRight, land::kTree, land::kObstacle}) {
        EXPECT_NE(LandKindOf(name), LandKind::None) << name;
        // Wrapped in std::string so that the text is compared, not two pointers.
        EXPECT_EQ(std::string(LandKindName(LandKindOf(name))), name);
    }
    EXPECT_EQ(LandKindOf("lava"), LandKind::None);
    EXPECT_EQ(LandKindOf(""), LandKind::None);
}

}  // namespace
}  // namespace hopper
