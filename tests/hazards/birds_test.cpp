// The ambient bird and the eagle.
#include <gtest/gtest.h>

#include "hazards/eagle.h"
#include "hazards/flying.h"
#include "tests/hazards/hazard_fixture.h"

namespace hopper::testing {
namespace {

class BirdTest : public HazardFixture {};

// Chances of 0 and 1 take the luck out of the draw, so the expected count is exactly none or one.
TEST_F(BirdTest, TweetsOnTakeOffAsItsChanceSays) {
    for (float chance : {0.0f, 1.0f}) {
        SCOPED_TRACE(chance);
        Fresh();
        Sounds();
        Start();
        // Right on the character, closer than any take-off distance.
        world->BeginBuild();
        engine::GameObject& bird =
            world->Instantiate(*content::Find(content::kBird), glm::vec3(0, 0.2f, 0), glm::quat(1, 0, 0, 0));
        Flying& f = *bird.GetComponent<Flying>();
        // Set before EndBuild closes the build, so the chance is in place for the first frame, on
        // which the bird takes off.
        f.tweetChance = chance;
        world->EndBuild();
        // Tells later whether the bird still exists; the plain references `bird` and `f` must not
        // be used once it is gone.
        auto ref = bird.ref();
        int tweetFrame = -1;
        for (int frame = 0; frame < 10; ++frame) {
            Frames(1);
            if (tweetFrame < 0 && Played("birdTweet") > 0) tweetFrame = frame;
            if (frame == 0) {
                ASSERT_TRUE(f.isFlying()) << "takes off on its first frame";
                EXPECT_TRUE(bird.GetComponent<engine::Animation>()->IsPlaying("Fly"));
                EXPECT_FLOAT_EQ((*bird.GetComponent<engine::Animation>())["Fly"].speed, 5.0f);
            }
        }
        EXPECT_EQ(Played("birdTweet"), chance > 0.5f ? 1 : 0) << "at most one tweet";
        if (chance > 0.5f) {
            EXPECT_EQ(tweetFrame, 0) << "on the take-off frame";
        }
        ASSERT_TRUE(ref);
        EXPECT_GT(bird.transform().position().y, 2.0f) << "it climbs toward its target";
        Seconds(1.0f);
        EXPECT_FALSE(ref) << "gone at height 10";
    }
}

TEST_F(BirdTest, ABirdWithoutItsCharacterStaysPut) {
    Start();
    engine::GameObject& bird = Put(content::kBird, 3, 3);  // out of reach
    Frames(1);
    engine::Destroy(player->gameObject());
    Frames(1);
    // Sampled one frame after the character is destroyed, so the comparison covers just the second
    // the bird spends alone. It is exact: even a slight drift fails.
    const glm::vec3 at = bird.transform().position();
    Seconds(1.0f);
    EXPECT_EQ(bird.transform().position(), at);
    EXPECT_FALSE(bird.GetComponent<Flying>()->isFlying());
}

TEST_F(BirdTest, TheEagleComesTenToTheSideAtHeightThreeAndIsGoneASecondLater) {
    Sounds();
    Start(glm::vec3(3, 0.7f, -2));  // whatever the character's height
    engine::Prefab tpl = content::Find(content::kEagle);
    ASSERT_NE(tpl->GetComponent<Eagle>(), nullptr);
    engine::GameObject& eagle = world->Instantiate(*tpl);
    auto ref = eagle.ref();
    Frames(1);
    const glm::vec3 at = eagle.transform().position();
    // The character's x of 3 plus 10 gives 13. The tolerance covers the movement of the frame
    // already run, while y and z must match exactly because the sweep runs along x. Height 3 is
    // absolute, not added to the character's 0.7.
    EXPECT_NEAR(at.x, 13.0f, 0.1f);
    EXPECT_FLOAT_EQ(at.y, 3.0f);
    EXPECT_FLOAT_EQ(at.z, -2.0f);
    EXPECT_EQ(Played("eagleComing"), 1);
    Seconds(0.5f);
    EXPECT_LT(eagle.transform().position().x, at.x - 2.0f) << "it sweeps in toward the character";
    Seconds(0.4f);
    EXPECT_TRUE(ref);
    // The eagle was still there after one frame plus 0.9 s; this brings the total to just over
    // 1.05 s, which brackets its one-second life.
    Seconds(0.15f);
    EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace hopper::testing
