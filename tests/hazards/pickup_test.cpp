// Coins, armor and the relays that hand them to a standing player.
#include <gtest/gtest.h>

#include "hazards/item_controller.h"
#include "hazards/on_trigger.h"
#include "tests/hazards/hazard_fixture.h"

namespace hopper::testing {
namespace {

class PickupTest : public HazardFixture {};

TEST_F(PickupTest, ACoinCountsInTheRunAndInTheProfileAtThePickup) {
    GlobalManager& profile = Profile();
    // Starting from 7 keeps the two counters apart: after one coin the run holds 1 and the profile
    // 8, so mixing them up cannot pass.
    profile.AddCoin(7);
    SafeSquare(3);
    engine::GameObject& coin = Put(content::kCoin, 1, 0);
    Start();
    // -1 means not seen yet; otherwise these hold the frame in which each event was first noticed.
    int hopFrame = -1, coinFrame = -1, frame = 0;
    // Tap is used here because the loop has to step through the hop itself, one frame at a time.
    Tap(kLeftX);
    // Both checks run before the frame advances, so they see the state the previous frame left. A
    // coin taken in the same frame as the hop would give equal numbers and fail the comparison
    // after the loop.
    for (; frame < 20; ++frame) {
        if (hopFrame < 0 && Count("hop") == 1) {
            hopFrame = frame;
            EXPECT_TRUE(coin.activeSelf()) << "nothing is taken while the hop is still in the air";
        }
        if (coinFrame < 0 && Count("coin") == 1) {
            coinFrame = frame;
            EXPECT_EQ(gm->coin, 1);
            EXPECT_EQ(profile.Coins(), 8) << "stored at once, not at the end of the run";
        }
        Frames(1);
    }
    ASSERT_GE(hopFrame, 0);
    ASSERT_GT(coinFrame, hopFrame) << "taken once the player stands";
    EXPECT_FALSE(coin.activeSelf());
    EXPECT_EQ(gm->coin, 1);
    EXPECT_EQ(profile.Coins(), 8);
    for (auto& e : events)
        if (e["event"] == "coin") {
            EXPECT_EQ(e["coin"], 1);
            EXPECT_EQ(e["total"], 8);
        }
}

TEST_F(PickupTest, ARelayFiresOnceAndOnlyForAStandingPlayer) {
    // Cell (1,0) is left out because the mud tile goes there.
    SafeSquare(3, {{1, 0}});
    // Mud with a relay under its trap part; armor keeps the landing check out of it.
    TrapController& mud = Trap(content::kTrapMud, 1, 0);
    world->BeginBuild();
    // Made a child of the trap part and given no trap by hand; the check on relay.trap below shows
    // that the relay finds it by itself.
    engine::GameObject& v = world->CreateGameObject("relay", &mud.transform());
    auto& box = v.AddComponent<engine::BoxCollider>();
    box.isTrigger = true;
    box.center = glm::vec3(0.0f, 0.5f, 0.0f);
    box.size = glm::vec3(0.6f, 0.8f, 0.6f);
    OnTrigger& relay = v.AddComponent<OnTrigger>();
    // Something else than the player standing in it, with a body of its own.
    engine::GameObject& crate = world->CreateGameObject("crate");
    // Stands in the relay's cell from the start, so the half second before the player arrives is
    // spent with the crate inside the volume.
    crate.transform().SetPosition(glm::vec3(1, 0, 0));
    crate.AddComponent<engine::BoxCollider>().center = glm::vec3(0, 0.5f, 0);
    crate.AddComponent<engine::Rigidbody>().isKinematic = true;
    world->EndBuild();
    Start();
    Seconds(0.5f);
    EXPECT_FALSE(relay.isStay) << "an object that is not the player is ignored";
    EXPECT_EQ(relay.trap.get(), &mud);
    Armor();
    Hop(kLeftX);
    Seconds(0.5f);
    // isStay records that the relay has fired for the player. It stays set while the player stands
    // there, which keeps the event count at one.
    EXPECT_TRUE(relay.isStay);
    EXPECT_EQ(Count("trap"), 1) << "standing in it longer does not fire it again";
}

TEST_F(PickupTest, ArmorIsTakenAndASecondOneDuringItIsOnlyHidden) {
    SafeSquare(4);
    engine::GameObject& first = Put(content::kArmor, 1, 0);
    engine::GameObject& second = Put(content::kArmor, 2, 0);
    Start();
    Hop(kLeftX);
    EXPECT_FALSE(first.activeSelf());
    EXPECT_TRUE(player->isInInvincibleMode);
    // Three seconds, a hop and two more seconds pass the five-second end of the first armor. The
    // second was taken only a little over two seconds ago, so had it restarted the time, the
    // player would still be invincible.
    Seconds(3.0f);
    Hop(kLeftX);
    EXPECT_FALSE(second.activeSelf()) << "consumed";
    Seconds(2.0f);
    EXPECT_FALSE(player->isInInvincibleMode) << "not extended: five seconds from the first";
    // Counts switch-ons only, so a second activation would show even if the end time were right.
    int on = 0;
    for (auto& e : events) on += e["event"] == "armor" && e["active"] == true;
    EXPECT_EQ(on, 1);
}

}  // namespace
}  // namespace hopper::testing
