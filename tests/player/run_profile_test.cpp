// The run against the real profile: the selected character, coins, the stored score, the eagle.
#include <string>
#include <vector>

#include "content/profile_content.h"
#include "profile/character.h"
#include "tests/player/run_fixture.h"

namespace hopper::testing {
namespace {

using RunProfileTest = RunFixture;

TEST_F(RunProfileTest, TheSelectedCharacterIsTheOneThatRuns) {
    // The index has to be set before Begin, because Begin runs the first frame and the player
    // picks its figure in that frame.
    WithProfile().currentCharacterIndex = 2;
    Board(2);
    Begin();
    ASSERT_NE(player->Character.get(), nullptr);
    EXPECT_EQ(player->Character->characterName,
              UpperName(content::ProfileData().characters[2].characterName));
    EXPECT_EQ(player->gameObject().name(), content::ProfileData().characters[2].templateName);
}

TEST_F(RunProfileTest, ACoinReachesTheProfileBeforeTheRunHearsOfIt) {
    GlobalManager& p = WithProfile();
    Board(2);
    Begin();
    // Both handlers push into this one vector, so the comparison checks which event came first as
    // well as the numbers.
    std::vector<std::string> order;
    auto hd = GlobalManager::OnUpdateData.Add(
        [&](const std::array<int, 3>& d) { order.push_back("data " + std::to_string(d[0])); });
    auto hc = GameManager::OnUpdateCoin.Add([&](int c) { order.push_back("coin " + std::to_string(c)); });
    player->SetCoin();
    // The events outlive this test while the handlers hold a reference to a local vector, so both
    // are removed before it goes away.
    GlobalManager::OnUpdateData.Remove(hd);
    GameManager::OnUpdateCoin.Remove(hc);
    EXPECT_EQ(order, (std::vector<std::string>{"data 1", "coin 1"}));
    EXPECT_EQ(p.Coins(), 1);
    EXPECT_EQ(gm->coin, 1);
}

TEST_F(RunProfileTest, EveryHopStoresTheRunsScore) {
    GlobalManager& p = WithProfile();
    Board();
    Begin();
    Hop(kLeftX);
    Hop(kRightX);
    Hop(kLeftX);
    EXPECT_EQ(p.Score(), 3);
    EXPECT_EQ(p.BestScore(), 3);
}

TEST_F(RunProfileTest, TheEagleComesFromTheProfile) {
    WithProfile();
    Board(2);
    // Board has already put SafeLand on these two squares; the extra 0.001 makes Road the upper
    // face there.
    Cell(1, 0, "Road", 0.001f);
    Cell(0, 1, "Road", 0.001f);
    Begin();
    Hop(kLeftX);
    // Hop has used 21 frames already, so about 2.5 seconds pass from the tap to the check.
    Frames(130);
    EXPECT_EQ(LastCause(), "eagle");
    EXPECT_NE(world->Find("eagle"), nullptr);
}

TEST_F(RunProfileTest, ADebugProfileNeverTimesOut) {
    WithProfile().isDebug = true;
    Board();
    Begin();
    Hop(kLeftX);
    // Ten seconds without a touch, and the idle timer must still stand at 2.
    Frames(600);
    EXPECT_EQ(gm->GameState(), GameState::Playing);
    EXPECT_FLOAT_EQ(gm->idleTimer, 2.0f);
}

}  // namespace
}  // namespace hopper::testing
