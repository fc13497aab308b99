// Names on the server's board as the leaderboard screen's rows show them.
#include <gtest/gtest.h>

#include "app/score_client.h"

namespace {

TEST(BoardName, DeviceIdsShowTheirStartAndChosenNamesFitTheRow) {
    const std::pair<const char*, const char*> cases[] = {
        {"40ed3c2028d5c1b708ae1dc7dea79654", "40ed3c20"},  // a device id
        {"s10-pig-player", "s10-pig-player"},              // 14: whole
        {"Lightning Bolt Bob", "Lightning Bo.."},          // longer: cut
        {"ann", "ann"},
        {"deadbeefdeadbeefdeadbeefdeadbee", "deadbeef"},  // hex, 31 long: still an id
        {"cafe", "cafe"},                                 // short hex is a name
    };
    for (const auto& [player, shown] : cases) EXPECT_EQ(hopper::app::BoardName(player), shown) << player;
}

}  // namespace
