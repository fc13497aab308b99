// Slippery land on small hand-built boards with the real tiles: a character that lands on ice
// glides on along its arrows to the cell its chain leads to, and only then takes taps again.
#include <gtest/gtest.h>

#include "tests/hazards/hazard_fixture.h"
#include "world/slippery.h"

namespace hopper::testing {
namespace {

class SlideTest : public HazardFixture {};

// One special cell of a test board, either ice or an obstacle; the cells not listed become safe
// land.
struct Tile {
    const char* name;
    int x, z;
    bool chainEnds = false;  // the last cell of its chain
};

TEST_F(SlideTest, IceCarriesAlongItsChainToTheCellItLeadsTo) {
    struct Case {
        const char* name;
        std::vector<Tile> tiles;
        glm::vec3 end;
        // Number of slide events, one for each cell the ice carries the character across.
        int slides;
    };
    // Traced for the turning chain: the hop lands on (1,0), left ice carries it to (2,0), and the
    // right ice there carries it on to (2,0,1), two slides. In the chain of two, the cell at (2,0)
    // is marked as the end, so there is just one.
    const Case cases[] = {
        {"a left chain of two, then land",
         {{content::kLandSlippyLeft, 1, 0}, {content::kLandSlippyLeft, 2, 0, true}},
         glm::vec3(2, 0, 0),
         1},
        {"a right ice carries along +z", {{content::kLandSlippyRight, 1, 0}}, glm::vec3(1, 0, 1), 1},
        {"a chain that turns",
         {{content::kLandSlippyLeft, 1, 0}, {content::kLandSlippyRight, 2, 0}},
         glm::vec3(2, 0, 1),
         2},
        {"the last cell of a chain holds", {{content::kLandSlippyLeft, 1, 0, true}}, glm::vec3(1, 0, 0), 0},
        {"a rock ahead stops it",
         {{content::kLandSlippyLeft, 1, 0}, {content::kObstacleRock, 2, 0}},
         glm::vec3(1, 0, 0),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Cells already spoken for, so that no safe tile is laid on the same spot as an ice tile
        // or the rock.
        std::vector<std::pair<int, int>> taken;
        for (const Tile& t : c.tiles) taken.emplace_back(t.x, t.z);
        world->BeginBuild();
        for (int x = 0; x < 4; ++x)
            for (int z = 0; z < 4; ++z)
                if (std::find(taken.begin(), taken.end(), std::pair{x, z}) == taken.end())
                    Put(content::kLandSafeA, x, z);
        // The rock has no Slippery component and is passed over. For ice, carriesOn is set before
        // the build closes, because these boards are laid by hand and the chain's end has to be
        // given explicitly.
        for (const Tile& t : c.tiles)
            if (auto* ice = Put(t.name, t.x, t.z).GetComponent<Slippery>()) ice->carriesOn = !t.chainEnds;
        world->EndBuild();
        Start();
        Hop(kLeftX);
        Seconds(1.5f);
        EXPECT_EQ(Pos(), c.end);
        EXPECT_EQ(Count("slide"), c.slides);
        // The hop onto the ice gives 1 and each slide 1 more: 3 for the turning chain, 1 where the
        // ice holds.
        EXPECT_EQ(gm->score, 1 + c.slides) << "every row the ice carries counts like a hop";
        EXPECT_EQ(gm->GameState(), GameState::Playing);
        EXPECT_FALSE(player->isSliding());
        EXPECT_TRUE(player->canMove()) << "input is back once it stops";
    }
}

TEST_F(SlideTest, TapsOnTheIceAreLostAndTheSlideIsSeenOnTheWay) {
    // A single ice tile with safe land behind it, so the glide runs from x = 1 to x = 2 and ends
    // there.
    SafeSquare(4, {{1, 0}});
    Put(content::kLandSlippyLeft, 1, 0);
    Start();
    Tap(kLeftX);
    while (!player->isSliding() && Pos().x < 1.5f) Frames(1);
    // The wait above also ends at x = 1.5, so this tells a slide that has begun from a character
    // that went past without one.
    ASSERT_TRUE(player->isSliding());
    Frames(6);  // part way along
    EXPECT_GT(Pos().x, 1.05f);
    EXPECT_LT(Pos().x, 1.95f) << "it glides, it does not jump to the end";
    EXPECT_TRUE(player->isCameraMove) << "the camera follows the glide";
    // Off the ice this tap would lead to +z. The position checked a second later still has z = 0
    // and the hop count is 1, so it was neither obeyed nor kept for later.
    Tap(kRightX);  // lost
    Seconds(1.0f);
    EXPECT_EQ(Pos(), glm::vec3(2, 0, 0));
    EXPECT_EQ(Count("hop"), 1);
    // The same direction works once the glide is over, which shows that the earlier tap was lost
    // because of the slide and not because the way was blocked.
    Hop(kRightX);
    EXPECT_EQ(Pos(), glm::vec3(2, 0, 1));
}

// Coins on the ice a glide carries the character across are taken on the way, whichever physics
// step the glide's frames fall on (each start frame below shifts them by a sixtieth of a second).
TEST_F(SlideTest, AGlideTakesTheCoinsOfTheCellsItPasses) {
    for (int wait = 0; wait < 6; ++wait) {
        SCOPED_TRACE("tap after " + std::to_string(wait) + " frames");
        Fresh();
        world->BeginBuild();
        SafeSquare(5, {{1, 0}, {2, 0}});
        Put(content::kLandSlippyLeft, 1, 0);
        Put(content::kLandSlippyLeft, 2, 0);
        for (int x : {1, 2, 3}) Put(content::kCoin, x, 0);  // two on the ice, one where it lets go
        world->EndBuild();
        Start();
        Frames(wait);
        Tap(kLeftX);
        Seconds(1.5f);
        EXPECT_EQ(Pos(), glm::vec3(3, 0, 0));
        EXPECT_EQ(Count("slide"), 2);
        EXPECT_EQ(Count("coin"), 3);
        EXPECT_EQ(gm->coin, 3);
    }
}

// Armor running out at any frame of a hop onto ice and of the glides after it: the landing check
// waits for the character to stand, so no glide starts from a point between two cells and no ray
// looks down between two cells, where it would find no ground.
TEST_F(SlideTest, ArmorEndingAtAnyMomentOfAHopOrAGlideLeavesTheCharacterOnTheGrid) {
    struct Case {
        const char* name;
        std::vector<Tile> tiles;
        glm::vec3 end;
        int slides;
    };
    const Case cases[] = {
        {"a hop onto ice that carries two cells on",
         {{content::kLandSlippyLeft, 1, 0}, {content::kLandSlippyLeft, 2, 0}},
         glm::vec3(3, 0, 0),
         2},
        {"a hop onto ice that turns the character aside",
         {{content::kLandSlippyRight, 1, 0}},
         glm::vec3(1, 0, 1),
         1},
    };
    for (const Case& c : cases) {
        // Armor from just before the tap, running out k frames later: before the hop, in the air, on
        // the landing frame, along every frame of each glide, and after it all.
        for (int k = 1; k <= 50; ++k) {
            SCOPED_TRACE(std::string(c.name) + ", armor gone after " + std::to_string(k) + " frames");
            Fresh();
            std::vector<std::pair<int, int>> taken;
            for (const Tile& t : c.tiles) taken.emplace_back(t.x, t.z);
            world->BeginBuild();
            for (int x = 0; x < 5; ++x)
                for (int z = 0; z < 4; ++z)
                    if (std::find(taken.begin(), taken.end(), std::pair{x, z}) == taken.end())
                        Put(content::kLandSafeA, x, z);
            for (const Tile& t : c.tiles) Put(t.name, t.x, t.z);
            world->EndBuild();
            Start();
            gm->invincibleTime = (static_cast<float>(k) - 0.5f) / 60.0f;
            Armor();
            Tap(kLeftX);
            Seconds(1.5f);
            EXPECT_EQ(gm->GameState(), GameState::Playing) << LastCause();
            EXPECT_EQ(Pos(), c.end);
            EXPECT_EQ(Count("slide"), c.slides);
            EXPECT_FALSE(player->isInInvincibleMode);
            if (HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace hopper::testing
