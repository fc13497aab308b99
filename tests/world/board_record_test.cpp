// What the board keeps about a long run: the land record grows by one entry per cell (by design),
// the vehicle list only as far as the vehicles on the board, and the row records as far as the rows.
#include "tests/world/board_fixture.h"

namespace hopper::testing {
namespace {

TEST_F(BoardTest, ALongRunKeepsOnlyTheLandRecordGrowing) {
    // Lanes on most rows, so vehicles come and go all the time.
    BoardManager& b = Board(7, 20, Weights(1, 0, 6, 0, 0), 23);
    size_t mostEnemies = 0, mostRows = 0, made = 0;
    const size_t landBefore = b.dictLand.size();
    size_t cells = 0;
    for (int hop = 0; hop < 1500; ++hop) {
        const size_t before = b.enemyInWorldArray.size();
        b.DestroyAndSpawnNewLand();
        cells += b.rows().back().cells.size();
        if (b.enemyInWorldArray.size() != before) ++made;
        Frame(4);  // a quick player: the sunk rows go, their vehicles with them
        mostEnemies = std::max(mostEnemies, b.enemyInWorldArray.size());
        mostRows = std::max(mostRows, b.rows().size());
    }
    EXPECT_EQ(b.dictLand.size(), landBefore + cells) << "one entry per cell, kept";
    EXPECT_GT(made, 200u) << "the run must make many vehicles to show anything";
    EXPECT_LE(mostEnemies, 130u) << "vehicles gone are let go";
    EXPECT_LE(mostRows, 40u) << "rows sunk are let go";
}

}  // namespace
}  // namespace hopper::testing
