// The generator, the safe path and the recycling, on the real templates with fixed seeds.
#include "world/board_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/log.h"
#include "hazards/enemy.h"
#include "tests/world/board_fixture.h"
#include "tests/world/board_invariants.h"

namespace hopper::testing {
namespace {

using Pickup = BoardManager::Pickup;

// Scans the whole record, so it works for rows in any state, and returns null where no recorded
// cell has these coordinates. Tests use that null to detect a lane or chain that ran off the
// strip.
const BoardManager::CellRecord* CellAt(const BoardManager& b, int x, int z) {
    for (auto& row : b.rows())
        for (auto& c : row.cells)
            if (c.x == x && c.z == z) return &c;
    return nullptr;
}
// Returns the first cell marked as path, or null when the row has none. Several callers
// dereference the result unchecked, so they depend on each row having a path cell. The chain test
// also keeps these pointers over later hops, so records must stay put as rows are added.
const BoardManager::CellRecord* PathCell(const BoardManager::RowRecord& row) {
    for (auto& c : row.cells)
        if (c.path) return &c;
    return nullptr;
}
// A left kind carries on to (x + 1, z), a right kind to (x, z + 1). The answer means something
// only for slippery and lane cells: trees, obstacles and plain land give false as well.
bool IsLeft(const std::string& k) {
    return k == land::kSlippyLeft || k == land::kEnemyLeft;
}

void ExpectGoodBoard(const BoardManager& b, int startRows = 4) {
    // Writing the dump to text and parsing it back judges what a reader of the JSON would see, not
    // the in-memory value.
    auto problems = BoardProblems(nlohmann::json::parse(b.DumpBoard().dump()), startRows);
    // Reporting stops at ten problems, because one broken rule can repeat on every row of a long
    // board and bury the rest of the output.
    for (size_t i = 0; i < problems.size() && i < 10; ++i) ADD_FAILURE() << problems[i];
}

// ---------------------------------------------------------------- geometry
TEST_F(BoardTest, FirstRowsAlternateFullAndShortAlongTheDiagonal) {
    BoardManager& b = Board(5, 5, Weights(1, 1, 1, 1, 1), 11);
    struct Row {
        int x0, z0, cells;
    };
    // Along a row x rises and z falls by one, so x + z stays equal to the row index. Row 3 starts
    // at (2, 1) and holds (2, 1), (3, 0), (4, -1) and (5, -2). Odd rows are one cell shorter than
    // the board's width of 5.
    const Row expected[] = {{0, 0, 5}, {1, 0, 4}, {1, 1, 5}, {2, 1, 4}, {2, 2, 5}};
    ASSERT_EQ(b.rows().size(), 5u);
    engine::GameObject* landGroup = engine::Find("landGroup");
    ASSERT_NE(landGroup, nullptr);
    for (int r = 0; r < 5; ++r) {
        const auto& row = b.rows()[static_cast<size_t>(r)];
        SCOPED_TRACE(r);
        // Row numbers count down from 0, and the group's name carries the same number, minus sign
        // included.
        EXPECT_EQ(row.number, -r);
        engine::GameObject* group = engine::Find("RowGroup : " + std::to_string(-r));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->transform().parent(), &landGroup->transform());
        ASSERT_EQ(group->transform().childCount(), expected[r].cells);
        ASSERT_EQ(static_cast<int>(row.cells.size()), expected[r].cells);
        for (int i = 0; i < expected[r].cells; ++i) {
            glm::vec3 at(expected[r].x0 + i, 0, expected[r].z0 - i);
            // Exact vector comparison works because cells stand on whole coordinates. The order of
            // the group's children must match the record, since other tests pair child i with
            // cells[i].
            EXPECT_EQ(group->transform().GetChild(i)->position(), at);
            EXPECT_EQ(row.cells[static_cast<size_t>(i)].x, static_cast<int>(at.x));
            EXPECT_EQ(row.cells[static_cast<size_t>(i)].z, static_cast<int>(at.z));
        }
    }
    // The five rows hold 5 + 4 + 5 + 4 + 5 = 23 cells, each with its own entry, and the next free
    // id equals that count.
    EXPECT_EQ(b.dictLand.size(), 23u);
    EXPECT_EQ(b.indexForIdLand, 23);
    EXPECT_EQ(b.boardLength, 0);
    EXPECT_TRUE(b.rows()[0].cells[2].path) << "the path starts in the middle of the first row";
    ASSERT_FALSE(b.enemyInWorldArray.empty());
    // The slot outlives its vehicle and then tests false, so code walking this list has to test an
    // entry before using it.
    EXPECT_FALSE(b.enemyInWorldArray[0]) << "the first row's vehicle has no lane and is gone after one frame";
}

TEST_F(BoardTest, StartRowsArePlainSafeLand) {
    // Every pickup and bird certain, so any row that is not plain would show it.
    const BoardPreset loud = Weights(1, 1, 1, 1, 1, 1, 1, 1);
    struct Case {
        int length, hops, plainRows;
    };
    // With a set-up of 4 or 3 rows the rows added by hopping are plain as well: 4 + 10 = 14 and 3
    // + 5 = 8. A set-up of 20 rows has just the usual four.
    for (Case c : {Case{4, 10, 14}, Case{3, 5, 8}, Case{20, 0, 4}}) {
        SCOPED_TRACE(c.length);
        OwnBoard own(loud, 5);
        own.board->boardRow = 7;
        BoardManager& b = own.Start(c.length);
        // No frame runs between these hops, so rows already released are still in the record and
        // the count can start from row 0.
        for (int i = 0; i < c.hops; ++i) b.DestroyAndSpawnNewLand();
        int plain = 0;
        for (auto& row : b.rows()) {
            bool isPlain = true;
            for (auto& cell : row.cells)
                isPlain = isPlain && cell.kind == land::kSafe && cell.pickup == Pickup::None && !cell.bird;
            // Counting ends at the first row that is not plain, so a plain row further on cannot
            // make up for a gap.
            if (!isPlain) break;
            ++plain;
        }
        EXPECT_EQ(plain, c.plainRows);
    }
}

// ---------------------------------------------------------------- cell rules
TEST_F(BoardTest, NoTreeWhereAChainOrLaneOfThePreviousRowLeads) {
    int ledInto = 0;
    for (uint64_t seed : {1, 2, 3}) {
        OwnBoard own(Weights(1, 3, 4, 6, 0), seed);
        BoardManager& b = own.Start(200);
        ExpectGoodBoard(b);
        for (auto& row : b.rows())
            for (auto& c : row.cells) {
                // Both neighbours lie in the previous row, where x + z is one less. For the cell
                // (5, 2) they are (4, 2), which leads here if it is a left kind, and (5, 1), which
                // leads here if it is a right kind.
                auto* left = CellAt(b, c.x - 1, c.z);
                auto* right = CellAt(b, c.x, c.z - 1);
                bool led = (left && IsLeft(left->kind)) ||
                           (right && (right->kind == land::kSlippyRight || right->kind == land::kEnemyRight));
                if (!led) continue;
                ++ledInto;
                EXPECT_NE(c.kind, land::kTree) << c.x << "," << c.z;
            }
    }
    // Without a minimum the test would also pass on a board where nothing leads anywhere.
    EXPECT_GT(ledInto, 100) << "the fixture must lead chains into many cells";
}

TEST_F(BoardTest, TreeBandCellsGetNoPickupEvenWhenTheyBecameSafe) {
    // Coins certain: every cell past the start rows carries one unless its roll fell in the tree band
    // or its tile is a trap (a coin there would be a lure), or it was cleared for the way through.
    BoardManager& b = Board(7, 200, Weights(1, 1, 2, 3, 1, 1, 1), 21);
    int bareTrees = 0, bareSafe = 0, bareTraps = 0;
    // Starts at row 4 because the four rows before it are plain land without pickups, whatever the
    // chances are.
    for (size_t r = 4; r < b.rows().size(); ++r)
        for (auto& c : b.rows()[r].cells) {
            // The conditional operator binds more loosely than ||, so all three exceptions
            // together select None, and any other cell must hold a coin.
            EXPECT_EQ(c.pickup, c.treeBand || !c.trap.empty() || c.cleared ? Pickup::None : Pickup::Coin)
                << c.kind << " " << c.x << "," << c.z;
            // Cells in the tree band are left out of this tally, so it counts only traps that are
            // bare because they are traps.
            bareTraps += !c.treeBand && !c.trap.empty();
            if (!c.treeBand) continue;  // (a lane or chain that merely continues keeps its roll too)
            bareTrees += c.kind == land::kTree;
            bareSafe += c.kind == land::kSafe;
        }
    EXPECT_GT(bareTrees, 50);
    EXPECT_GT(bareSafe, 5) << "the tree rule turned some of the band to land";
    EXPECT_GT(bareTraps, 5) << "traps reached through another band stay bare too";
}

TEST_F(BoardTest, ACellHoldsAtMostOnePickup) {
    // With pickup chances of 0.5 and 1.0, both kinds often come up for the same cell, which is the
    // clash this test needs.
    BoardManager& b = Board(7, 150, Weights(4, 1, 1, 1, 1, 0.5f, 1.0f), 8);
    int coins = 0, armors = 0;
    for (auto& row : b.rows()) {
        ASSERT_TRUE(row.group);
        for (int i = 0; i < row.group->transform().childCount(); ++i) {
            engine::Transform* cell = row.group->transform().GetChild(i);
            int here = 0;
            // Counts the objects in the scene, because a cell's record has a single pickup field
            // and could not show two pickups on one cell.
            for (engine::Transform* ch : cell->children()) {
                bool coin = ch->gameObject().name() == content::kCoin,
                     armor = ch->gameObject().name() == content::kArmor;
                if (coin || armor) EXPECT_EQ(ch->position(), cell->position());
                coins += coin;
                armors += armor;
                here += coin || armor;
            }
            EXPECT_LE(here, 1);
        }
    }
    EXPECT_GT(coins, 100);
    EXPECT_GT(armors, 100);
}

TEST_F(BoardTest, BirdsPerchOnlyOnOffPathSafeCellsAtTheirChance) {
    // The bird roll is drawn either way, so one seed gives the same land for every chance.
    std::map<float, int> birds;
    for (float chance : {1.0f, 0.3f, 0.0f}) {
        SCOPED_TRACE(chance);
        OwnBoard own(Weights(3, 1, 1, 1, 1, 0, 0, chance), 9);
        BoardManager& b = own.Start(150);
        ExpectGoodBoard(b);
        for (auto& row : b.rows())
            for (int i = 0; i < static_cast<int>(row.cells.size()); ++i) {
                const auto& c = row.cells[static_cast<size_t>(i)];
                // Child i of the row's group belongs to cells[i], so scene and record can be
                // compared cell by cell.
                engine::Transform* cell = row.group->transform().GetChild(i);
                engine::Transform* bird = cell->Find(content::kBird);
                // Checked for cells without a bird too, so a bird missing from the record fails
                // just as a recorded bird missing from the scene does.
                EXPECT_EQ(bird != nullptr, c.bird);
                if (!c.bird) continue;
                ++birds[chance];
                EXPECT_EQ(c.kind, land::kSafe);
                EXPECT_FALSE(c.path);
                EXPECT_EQ(bird->position(), cell->position() + glm::vec3(0, 1, 0));
            }
    }
    EXPECT_GT(birds[1.0f], 100);
    // The run with chance 1 fills every cell that can take a bird, so its count is the base for
    // the ratio. If it had 1000 birds, the run at 0.3 would need roughly 220 to 380.
    EXPECT_NEAR(birds[0.3f] / static_cast<double>(birds[1.0f]), 0.3, 0.08);
    // No bird is ever counted for this chance, so the lookup itself creates the entry with the
    // value zero.
    EXPECT_EQ(birds[0.0f], 0);
}

TEST_F(BoardTest, ChainsAndLanesNeverLeaveTheStrip) {
    for (uint64_t seed : {4, 5, 6}) {
        OwnBoard own(Weights(1, 4, 4, 1, 0), seed);
        BoardManager& b = own.Start(200);
        ExpectGoodBoard(b);  // chain cells at row ends, carried cells on the strip
        int lanes = 0;
        for (auto& e : b.enemyInWorldArray) {
            // An entry may refer to a vehicle that is already gone, hence the test before asking
            // for its component.
            Enemy* enemy = e ? e->GetComponent<Enemy>() : nullptr;
            if (!enemy || enemy->pathWalk.empty()) continue;
            ++lanes;
            for (size_t i = 0; i < enemy->pathWalk.size(); ++i) {
                glm::vec3 p = enemy->pathWalk[i];
                auto* c = CellAt(b, static_cast<int>(p.x), static_cast<int>(p.z));
                // A null here means that the lane holds a cell which is not on the board.
                ASSERT_NE(c, nullptr);
                EXPECT_TRUE(c->kind == land::kEnemyLeft || c->kind == land::kEnemyRight);
                if (i == 0) continue;
                glm::vec3 step = p - enemy->pathWalk[i - 1];
                // Either step raises x + z by one, so a lane advances one row per cell and can
                // never visit a cell twice.
                EXPECT_TRUE(step == glm::vec3(1, 0, 0) || step == glm::vec3(0, 0, 1));
            }
        }
        EXPECT_GT(lanes, 10);
    }
}

// ---------------------------------------------------------------- safe path
TEST_F(BoardTest, PathStepsFromRowEndsAndLeansTowardTheMiddle) {
    engine::GameObject& obj = world.CreateGameObject("Board");
    BoardManager& b = obj.AddComponent<BoardManager>();
    b.boardRow = 7;
    // Builds a bare row by hand, with cells at (10, 6), (11, 5) and so on, so the search can be
    // tried from a chosen cell without generating a board. With boardRow at 7, seven children make
    // a full row and six a short one.
    auto rowGroup = [&](int cells) -> engine::Transform& {
        engine::GameObject& g = world.CreateGameObject("RowGroup : test" + std::to_string(cells));
        for (int i = 0; i < cells; ++i)
            world.CreateGameObject("cell", &g.transform())
                .transform()
                .SetPosition(glm::vec3(10 + i, 0, 6 - i));
        return g.transform();
    };
    engine::Transform& full = rowGroup(7);
    engine::Transform& shortRow = rowGroup(6);
    struct Case {
        engine::Transform* row;
        int index;
        double leftShare;  // of 2000 steps
    };
    // Left means the step to x + 1. At index 0 of a full row, z + 1 would leave the strip, so the
    // share is 1; at index 6, x + 1 would leave it, so the share is 0. From a short row both steps
    // stay on the strip, so even its end cells keep a 0.75 or 0.25 choice.
    const Case cases[] = {
        {&full, 0, 1.0},      {&full, 1, 0.75},    {&full, 2, 1.0},      {&full, 3, 1.0},
        {&full, 4, 0.25},     {&full, 5, 0.25},    {&full, 6, 0.0},      {&shortRow, 0, 0.75},
        {&shortRow, 1, 0.75}, {&shortRow, 2, 1.0}, {&shortRow, 3, 0.25}, {&shortRow, 4, 0.25},
        {&shortRow, 5, 0.25},
    };
    // A fixed seed makes the tallies the same on every run, so the tolerance below cannot fail at
    // random.
    engine::Random::InitState(99);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row->childCount()) + " cells, index " + std::to_string(c.index));
        glm::vec3 at = c.row->GetChild(c.index)->position();
        int left = 0;
        for (int n = 0; n < 2000; ++n) {
            glm::vec3 next = b.SearchingForSafeLand(at, *c.row);
            ASSERT_TRUE(next == at + glm::vec3(1, 0, 0) || next == at + glm::vec3(0, 0, 1));
            left += next.x > at.x;
        }
        // For a share of 0.75 over 2000 steps the standard deviation is about 0.01, so 0.04 leaves
        // room for chance but still tells 0.75 from 1.
        EXPECT_NEAR(left / 2000.0, c.leftShare, 0.04);
    }
}

TEST_F(BoardTest, PathNeverMeetsALaneOrATreeAndMayCarryAnObstacle) {
    std::map<std::string, int> pathKinds;
    for (uint64_t seed : {12, 13}) {
        OwnBoard own(Weights(2, 1, 3, 3, 1), seed);
        BoardManager& b = own.Start(300);
        ExpectGoodBoard(b);  // one path cell a row, each a step from the last, never tree or lane
        // The lookup relies on the board check just above, which reports a row without a path
        // cell.
        for (auto& row : b.rows()) ++pathKinds[PathCell(row)->kind];
    }
    EXPECT_GT(pathKinds[land::kObstacle], 10);
    EXPECT_GT(pathKinds[land::kSlippyLeft] + pathKinds[land::kSlippyRight], 10);
}

// ---------------------------------------------------------------- chains and their counters
TEST_F(BoardTest, PathChainOfCounterNGivesNSlipperyPathCells) {
    // Only slippery weight: past the start rows the path is one slippery chain after another.
    BoardManager& b = Board(7, 5, Weights(0, 1, 0, 0, 0), 31);
    std::set<int> seen;
    // Starts from the counter the set-up left behind, so a chain already under way is not taken
    // for a new one of shorter length.
    int prevCounter = b.slippyLandChain;
    for (int hop = 0; hop < 120; ++hop) {
        b.DestroyAndSpawnNewLand();
        // A rise from zero marks the hop that laid a chain's first cell. The counter then holds
        // the cells still to come, so a reading of 3 means a chain of 4.
        if (prevCounter == 0 && b.slippyLandChain > 0) {
            const int n = b.slippyLandChain + 1;
            seen.insert(n);
            SCOPED_TRACE("chain of " + std::to_string(n));
            std::vector<const BoardManager::CellRecord*> chain{PathCell(b.rows().back())};
            EXPECT_TRUE(b.hasSearchingSafeLand);
            for (int j = 1; j < n; ++j) {
                b.DestroyAndSpawnNewLand();
                // Hops made inside a chain count toward the outer limit too, which keeps the run
                // near 120 hops however long the chains are.
                ++hop;
                chain.push_back(PathCell(b.rows().back()));
                // For a chain of 4 the counter reads 2, 1 and 0 after the second, third and fourth
                // cells.
                EXPECT_EQ(b.slippyLandChain, n - 1 - j);
            }
            EXPECT_FALSE(b.hasSearchingSafeLand) << "the search takes over after the last chain cell";
            for (int j = 0; j < n; ++j) {
                const auto* c = chain[static_cast<size_t>(j)];
                EXPECT_TRUE(c->kind == land::kSlippyLeft || c->kind == land::kSlippyRight);
                if (j == 0) continue;
                const auto* p = chain[static_cast<size_t>(j - 1)];
                bool left = p->kind == land::kSlippyLeft;
                EXPECT_EQ(c->x, p->x + (left ? 1 : 0));
                EXPECT_EQ(c->z, p->z + (left ? 0 : 1))
                    << "each chain cell is the one the previous carries to";
            }
        }
        // After a followed chain this is 0, so a chain that begins on the very next hop is still
        // noticed.
        prevCounter = b.slippyLandChain;
    }
    // Comparing the whole set fails on a length outside 3 to 5 and also on one of these lengths
    // never turning up.
    EXPECT_EQ(seen, (std::set<int>{3, 4, 5}));
}

TEST_F(BoardTest, OffPathChainLengthFollowsItsCounter) {
    // Counter 4 gives 2 cells, 5 gives 3. With 3 the counter is 0 after the second cell, so the
    // chain is drawn again (or another one starts in that row).
    std::set<int> seen;
    for (uint64_t seed = 40; seed < 64; ++seed) {
        OwnBoard own(Weights(3, 3, 0, 0, 0), seed);
        BoardManager& b = own.Start(5);
        // Hops until an off-path chain starts, with a limit so that a seed without one fails the
        // assertion below instead of looping on.
        for (int hop = 0; hop < 60 && b.slippyLandChainNotSafe <= 0; ++hop) b.DestroyAndSpawnNewLand();
        ASSERT_GT(b.slippyLandChainNotSafe, 0) << "seed " << seed;
        // After the first cell the counter reads two less than the number drawn. A draw of 5 reads
        // 3 here, then 2 and 1 after the second and third cells.
        const int n = b.slippyLandChainNotSafe + 2;
        int cells = 1;
        bool interrupted = false;
        // With 3 only the second cell is certain: after it another chain may take over.
        while (b.nextSlippyLand != glm::vec3(0.0f) && cells < (n == 3 ? 2 : 40)) {
            // Read before the hop, because the hop moves this value on to the following cell or
            // clears it to zero when the chain is over.
            glm::vec3 next = b.nextSlippyLand;
            b.DestroyAndSpawnNewLand();
            auto* c = CellAt(b, static_cast<int>(next.x), static_cast<int>(next.z));
            ASSERT_NE(c, nullptr);
            if (c->path) {
                interrupted = true;  // the path took the cell: the chain stops growing
                break;
            }
            EXPECT_TRUE(c->kind == land::kSlippyLeft || c->kind == land::kSlippyRight);
            ++cells;
        }
        // A chain cut by the path says nothing about how its counter sets its length, so such a
        // seed is left out of the coverage as well.
        if (interrupted) continue;
        seen.insert(n);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", counter " + std::to_string(n));
        if (n == 4) EXPECT_EQ(cells, 2);
        if (n == 5) EXPECT_EQ(cells, 3);
        if (n != 3) EXPECT_EQ(b.slippyLandChainNotSafe, 1) << "a finished chain leaves its counter at 1";
    }
    EXPECT_TRUE(seen.count(4) && seen.count(5))
        << "the seeds must cover counters 4 and 5, saw " << seen.size();
}

TEST_F(BoardTest, LaneSpansItsCounterUnlessThePathOrAChainTakesItsNextCell) {
    BoardManager& b = Board(7, 5, Weights(2, 1, 4, 1, 0), 61);
    int checked = 0, full = 0, cutAtOnce = 0;
    int prevChain = b.enemyLandChain;
    size_t enemies = b.enemyInWorldArray.size();
    // The counter has already dropped by one for the lane's first cell, so a reading of 3 stands
    // for a lane of 4. Zero means no lane is open yet.
    int counter = b.enemyLandChain > 0 ? b.enemyLandChain + 1 : 0;  // a lane begun on the set-up's last row
    for (int hop = 0; hop < 300; ++hop) {
        b.DestroyAndSpawnNewLand();
        // Caught only on the change from no lane to an open one, because later readings are
        // smaller and would understate the lane's full length.
        if (prevChain <= 0 && b.enemyLandChain > 0) counter = b.enemyLandChain + 1;  // the row end took one
        prevChain = b.enemyLandChain;
        // The list grows when a lane closes and its vehicle is made, so the checks below run once
        // per finished lane.
        if (b.enemyInWorldArray.size() == enemies) continue;
        enemies = b.enemyInWorldArray.size();
        Enemy* e = b.enemyInWorldArray.back()->GetComponent<Enemy>();
        ASSERT_NE(e, nullptr);
        ASSERT_GE(counter, 4);
        ASSERT_LE(counter, 7);
        int size = static_cast<int>(e->pathWalk.size());
        EXPECT_LE(size, counter);
        if (size == 0) {
            ++cutAtOnce;  // cut after its first cell: its vehicle is handed no cells (see below)
        } else if (size < counter) {
            glm::vec3 last = e->pathWalk.back();
            auto* c = CellAt(b, static_cast<int>(last.x), static_cast<int>(last.z));
            // Works out the cell the lane would have taken next. If the last cell is a left kind
            // at (8, 3), that is (9, 3).
            glm::vec3 carried = last + (IsLeft(c->kind) ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1));
            auto* taker = CellAt(b, static_cast<int>(carried.x), static_cast<int>(carried.z));
            ASSERT_NE(taker, nullptr);
            EXPECT_TRUE(taker->path || taker->kind == land::kSlippyLeft || taker->kind == land::kSlippyRight)
                << "a lane stops short only where the path or a slippery chain took its cell";
        } else {
            ++full;
        }
        // The vehicle is spawned at the next row's first cell and hangs under the lane's last row.
        EXPECT_EQ(e->transform().parent(), &b.rows().back().group->transform());
        ++checked;
    }
    EXPECT_GT(checked, 20);
    // Lanes cut short and lanes of full length must both occur, otherwise one of the branches
    // above would go untested.
    EXPECT_GT(full, 10);
    EXPECT_GT(cutAtOnce, 0);
}

// A vehicle on a lane of one cell would stand there all run long: a wall on whatever route leads
// through it. Such a lane stays an empty bit of road; every vehicle on the board drives.
TEST_F(BoardTest, NoVehicleStandsStillOnALaneOfOneCell) {
    int oneCellLanes = 0, vehicles = 0;
    for (uint64_t seed : {130u, 7u, 61u}) {
        SCOPED_TRACE(seed);
        OwnBoard own(Weights(2, 1, 4, 1, 0), seed);
        // The board makes these 300 extra rows while it is set up in the first frame, so the
        // option has to be in place before that frame.
        RunOptions::Get().growRows = 300;
        own.Frame();
        RunOptions::Get().growRows = 0;
        own.Frame(2);  // the vehicles' first frame: one handed no cells is gone after it
        BoardManager& b = *BoardManager::instance;
        // Lanes of one cell, from the record: a lane cell that no lane cell leads into and whose own
        // next cell is no lane cell.
        for (const auto& row : b.rows())
            for (const auto& c : row.cells) {
                if (c.kind != land::kEnemyLeft && c.kind != land::kEnemyRight) continue;
                // The kind must match the direction: a left cell leads here only from x - 1, a
                // right cell only from z - 1. A lane cell that merely lies alongside does not
                // count.
                auto leadsHere = [&](int x, int z, const char* kind) {
                    const auto* from = CellAt(b, x, z);
                    return from && from->kind == kind;
                };
                const bool entered =
                    leadsHere(c.x - 1, c.z, land::kEnemyLeft) || leadsHere(c.x, c.z - 1, land::kEnemyRight);
                const auto* next = IsLeft(c.kind) ? CellAt(b, c.x + 1, c.z) : CellAt(b, c.x, c.z + 1);
                const bool goesOn =
                    next && (next->kind == land::kEnemyLeft || next->kind == land::kEnemyRight);
                // Adds one only when the lane neither comes from another cell nor continues to
                // one.
                oneCellLanes += !entered && !goesOn;
            }
        for (Enemy* e : own.world.FindObjectsOfType<Enemy>()) {
            ++vehicles;
            // Two cells are the least that give a vehicle a step to drive.
            EXPECT_GE(e->pathWalk.size(), 2u) << "a vehicle that cannot drive";
        }
    }
    EXPECT_GT(oneCellLanes, 3) << "the seeds must cut lanes short";
    EXPECT_GT(vehicles, 50);
}

// ---------------------------------------------------------------- recycling
TEST_F(BoardTest, AfterHHopsLengthPlusHRowsAreMadeAndHMinusOneSink) {
    for (int h : {1, 2, 5, 12}) {
        SCOPED_TRACE(h);
        OwnBoard own(Weights(4, 1, 1, 1, 1, 0.2f, 0.1f, 0.1f), 3);
        BoardManager& b = own.Start(20);
        for (int i = 0; i < h; ++i) {
            b.DestroyAndSpawnNewLand();
            // The frame after each hop lets a newly released row drop below zero, which is how the
            // count further down recognises it.
            own.Frame();
        }
        // Holds the number the next row will get. After 20 rows and 5 hops, rows 0 to -24 exist
        // and this reads -25.
        EXPECT_EQ(b.numberRow, -(20 + h));
        auto groups = engine::Find("landGroup")->transform().children();
        int standing = 0, sinking = 0;
        for (engine::Transform* g : groups)
            if (g->gameObject().name().rfind("RowGroup", 0) == 0)
                (g->position().y < 0 ? sinking : standing) += 1;
        // Of the 20 + h rows made, h - 1 have been released, which leaves 21 for every h. With 12
        // hops that is 32 - 11.
        EXPECT_EQ(standing, 21);
        // The largest case releases 11 rows, so the limit of 30 is not reached with these values.
        EXPECT_EQ(sinking, std::min(h - 1, 30)) << "rows that started sinking within the last 0.5 s";
        // Long enough for the last released row to finish its half second and leave the record.
        own.Frame(40);
        EXPECT_EQ(b.rows().size(), 21u);
        // After 5 hops the front row is -4, and rows -4 to -24 make up the 21 counted above.
        EXPECT_EQ(b.rows().front().number, -std::max(0, h - 1)) << "one row stays behind the character";
        // Looks for the last row that should be gone, which is -3 after 5 hops. After a single hop
        // nothing has been released, and the name asked for belongs to no row.
        EXPECT_EQ(engine::Find("RowGroup : " + std::to_string(-(h - 1) + 1)), nullptr);
        EXPECT_FALSE(b.isCreateNewLand);
    }
}

TEST_F(BoardTest, SecondHopSinksRowZeroWhichIsGoneHalfASecondLater) {
    BoardManager& b = Board(7, 20, Weights(4, 1, 1, 1, 1), 4);
    b.DestroyAndSpawnNewLand();
    EXPECT_FALSE(b.isCreateNewLand) << "the first hop removes nothing";
    b.DestroyAndSpawnNewLand();
    EXPECT_TRUE(b.isCreateNewLand);
    engine::GameObject* row0 = engine::Find("RowGroup : 0");
    ASSERT_NE(row0, nullptr);
    // The list must hold the renderers of the whole sinking row; the true argument includes
    // inactive ones in the comparison.
    EXPECT_EQ(b.meshRendererLand.size(), row0->GetComponentsInChildren<engine::MeshRenderer>(true).size());
    // A plain pointer could not tell that its object was destroyed, while this handle turns false.
    auto ref = row0->ref();
    Frame(10);
    ASSERT_TRUE(ref);
    EXPECT_LT(ref->transform().position().y, -0.1f);
    // Together with the ten frames before, this makes 32, just past the half second.
    Frame(22);
    EXPECT_FALSE(ref) << "destroyed 0.5 s after it started sinking";
    EXPECT_FALSE(b.isCreateNewLand);
}

TEST_F(BoardTest, SinkingStopsWhileTheGameIsPaused) {
    BoardManager& b = Board(7, 20, Weights(4, 1, 1, 1, 1), 4);
    // Two hops are needed because the first one releases no row.
    Hops(b, 2);
    auto row0 = engine::Find("RowGroup : 0")->ref();
    float y = row0->transform().position().y;
    engine::Time::SetTimeScale(0.0f);
    Frame(120);
    ASSERT_TRUE(row0);
    // Exact equality is right here: with the time scale at zero, not even a tiny movement is
    // allowed. The 120 frames are far more than an unpaused row needs to sink and vanish.
    EXPECT_EQ(row0->transform().position().y, y);
    engine::Time::SetTimeScale(1.0f);
    Frame(40);
    EXPECT_FALSE(row0);
}

TEST_F(BoardTest, ASecondManagerRemovesItselfAndTheFirstKeepsTheBoard) {
    // Both boards are added within one build, so they exist side by side before either has had a
    // frame.
    world.BeginBuild();
    content::AddBoard(world);
    content::AddBoard(world);
    world.EndBuild();
    auto managers = world.FindObjectsOfType<BoardManager>();
    ASSERT_EQ(managers.size(), 2u);
    BoardManager* first = managers[0];
    // Held as a handle because the object is destroyed during the coming frame, after which the
    // pointer in the list must not be used.
    auto second = managers[1]->gameObject().ref();
    EXPECT_EQ(BoardManager::instance.get(), first);
    Frame();
    EXPECT_FALSE(second);
    EXPECT_EQ(BoardManager::instance.get(), first);
    // A single landGroup shows that the second manager left without building land of its own.
    int landGroups = 0;
    world.ForEachObject([&](engine::GameObject& o) { landGroups += o.name() == "landGroup"; });
    EXPECT_EQ(landGroups, 1);
    EXPECT_EQ(first->rows().size(), static_cast<size_t>(content::BoardScene().boardLength));
}

TEST_F(BoardTest, ConfigurationErrorsLeaveNoBoardAndNoCrash) {
    engine::LogCapture log;
    engine::Random::InitState(1);
    SetDefaultBoardPreset(std::make_shared<BoardPreset>(Weights(1, 1, 1, 1, 1)));
    content::AddBoard(world);
    BoardManager& b = *world.FindObjectOfType<BoardManager>();
    // Cleared before the first frame, since the board is set up in that frame and would otherwise
    // find its vehicles.
    b.enemyPrefabs.clear();
    Frame();
    EXPECT_TRUE(log.Contains("enemyPrefabs"));
    EXPECT_TRUE(b.rows().empty());
    // A hop on a board that failed its set-up must do nothing, neither crash nor start adding
    // rows.
    b.DestroyAndSpawnNewLand();
    EXPECT_TRUE(b.rows().empty());
    EXPECT_FALSE(RunOptions::Get().dumpBoard);
}

// ---------------------------------------------------------------- runner hooks
TEST_F(BoardTest, GrowAndDumpHooksFollowTheBoard) {
    RunOptions::Get().growRows = 30;
    BoardManager& b = Board(7, 20, Weights(4, 1, 1, 1, 1, 0.2f, 0.1f, 0.1f), 17);
    EXPECT_EQ(b.numberRow, -50);
    // Of the 30 grown hops the first releases nothing, so 29 rows, 0 to -28, have been released
    // and -29 is the next in line.
    EXPECT_EQ(b.landDestroyerIndex, -29);
    ASSERT_TRUE(RunOptions::Get().dumpBoard);
    std::string text, error;
    ASSERT_TRUE(RunOptions::Get().dumpBoard(text, error)) << error;
    nlohmann::json file = nlohmann::json::parse(text);
    // The hook's text must describe the same board as a direct dump, so both are compared as
    // parsed JSON, where formatting plays no part.
    EXPECT_EQ(file, nlohmann::json::parse(b.DumpBoard().dump()));
    EXPECT_EQ(file["rows"].size(), 50u) << "sinking rows are still on the board";
    EXPECT_TRUE(BoardProblems(file).empty());

    engine::DestroyImmediate(b.gameObject());
    // The hook must go with its board, or a later dump would call into a destroyed object.
    EXPECT_FALSE(RunOptions::Get().dumpBoard);
}

TEST_F(BoardTest, AGrowPastTheSinkingLimitKeepsTheNewestRowsAsTheyWereAndLetsTheOlderGoAtOnce) {
    struct Grown {
        nlohmann::json board, settled;
        size_t rowObjects = 0;
    };
    // Both runs use the same seed and weights, so any difference between the boards comes from the
    // sinking limit alone.
    auto grow = [&](size_t limit) {
        Grown g;
        OwnBoard own(Weights(4, 1, 1, 1, 1, 0.2f, 0.1f, 0.1f), 17);
        RunOptions::Get().growRows = 300;  // the board's own game's
        own.board->boardRow = 7;
        own.board->mostRowsSinking = limit;
        BoardManager& b = own.Start(20);
        g.board = nlohmann::json::parse(b.DumpBoard().dump());
        // Counts the row objects in the scene separately from the dump, so a row dropped from the
        // record but left in the world would show.
        for (engine::Transform* t : engine::Find("landGroup")->transform().children())
            g.rowObjects += t->gameObject().name().rfind("RowGroup", 0) == 0;
        own.Frame(40);
        g.settled = nlohmann::json::parse(b.DumpBoard().dump());
        return g;
    };
    // The set-up and growth make 20 + 300 = 320 rows, of which 299 are released. A limit of 1024
    // never takes effect, while 10 does.
    const Grown all = grow(1024), few = grow(10);
    ASSERT_EQ(all.board["rows"].size(), 320u) << "every grown row still sinking";
    ASSERT_EQ(few.board["rows"].size(), 31u) << "the 21 standing and the newest 10 sinking";
    EXPECT_EQ(few.rowObjects, 31u) << "the older rows are gone, not just unlisted";
    // The short board holds the last 31 of the 320 rows, so its row 0 is row 320 - 31 = 289 of the
    // full one. Equal rows show that dropping old ones does not disturb how later ones are
    // generated.
    for (size_t r = 0; r < 31; ++r) EXPECT_EQ(few.board["rows"][r], all.board["rows"][289 + r]) << r;
    EXPECT_EQ(few.settled, all.settled) << "once sunk, the same board";
    EXPECT_EQ(few.settled["rows"].size(), 21u);
}

}  // namespace
}  // namespace hopper::testing
