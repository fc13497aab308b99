#include "content/motion/hop_clip.h"

#include <algorithm>
#include <vector>

#include "engine/animation.h"
#include "motion_fixture.h"

using namespace motiontest;

namespace {

const glm::vec3 kX(1, 0, 0), kZ(0, 0, 1);

// A player the way the game builds it: the animator on the root, the figure as child "Character",
// here with a rest pose of its own so that "back to rest" means something.
class HopClipTest : public MotionWorld {
protected:
    void SetUp() override {
        MotionWorld::SetUp();
        player = &world.CreateGameObject("player");
        player->transform().SetPosition({3, 0, -2});
        anim = &player->AddComponent<engine::Animator>();
        player->AddComponent<hopper::HopClip>();
        figure = &world.CreateGameObject("Character", &player->transform());
        figure->transform().SetLocalPosition(kRestPos);
        figure->transform().SetLocalScale(kRestScale);
        armor = &world.CreateGameObject("Armor", &player->transform());
        armor->transform().SetLocalPosition(kArmorRest);
        Frames(1);
    }

    // The game's side of a hop or a bump: turn the figure, "isJump" on, move the root in a straight
    // line (or not at all), "isJump" off one frame after the motion ends. Checks after every frame
    // that the root is exactly where the game put it, unturned and unscaled.
    void Move(glm::vec3 dir, bool hop) {
        facing = dir == kX ? glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)) : glm::quat(1, 0, 0, 0);
        figure->transform().SetLocalRotation(facing);
        facing = figure->transform().localRotation();  // as the transform keeps it
        anim->SetBool("isJump", true);
        const glm::vec3 start = player->transform().position();
        const float duration = hop ? 0.15f : 0.25f;
        for (float t = 0.0f; t < duration;) {
            t += kDt;
            glm::vec3 p = hop ? start + dir * std::min(1.0f, t / duration) : start;
            player->transform().SetPosition(p);
            Frames(1);
            ExpectRootUntouched(p);
            peakHeight = std::max(peakHeight, figure->transform().localPosition().y - kRestPos.y);
            // The armor bubble rides the arc with the figure.
            EXPECT_NEAR(armor->transform().localPosition().y - kArmorRest.y,
                        figure->transform().localPosition().y - kRestPos.y, 1e-5f);
            minHeightScale = std::min(minHeightScale, figure->transform().localScale().y / kRestScale.y);
            maxHeightScale = std::max(maxHeightScale, figure->transform().localScale().y / kRestScale.y);
            glm::quat r = figure->transform().localRotation();
            maxLean = std::max(maxLean, glm::degrees(glm::angle(glm::inverse(facing) * r)));
        }
        Frames(1);  // the closing step comes one frame after the motion
        anim->SetBool("isJump", false);
        Frames(1);
        ExpectRootUntouched(player->transform().position());
    }

    void ExpectRootUntouched(glm::vec3 where) {
        EXPECT_EQ(player->transform().position(), where);
        EXPECT_EQ(player->transform().localRotation(), glm::quat(1, 0, 0, 0));
        EXPECT_EQ(player->transform().localScale(), glm::vec3(1.0f));
    }

    void ExpectAtRest() {
        EXPECT_EQ(figure->transform().localPosition(), kRestPos);
        EXPECT_EQ(figure->transform().localScale(), kRestScale);
        EXPECT_EQ(figure->transform().localRotation(), facing);
        EXPECT_EQ(armor->transform().localPosition(), kArmorRest);
    }

    const glm::vec3 kRestPos{0.0f, 0.02f, 0.0f};
    const glm::vec3 kRestScale{1.1f, 0.9f, 1.1f};
    const glm::vec3 kArmorRest{0.0f, 0.1f, 0.0f};
    engine::GameObject* player = nullptr;
    engine::GameObject* figure = nullptr;
    engine::GameObject* armor = nullptr;
    engine::Animator* anim = nullptr;
    glm::quat facing{1, 0, 0, 0};
    float peakHeight = 0.0f, minHeightScale = 1.0f, maxHeightScale = 1.0f, maxLean = 0.0f;
};

struct MoveCase {
    const char* name;
    std::vector<std::pair<glm::vec3, bool>> moves;  // direction, hop (else bump)
    bool anyHop;
};

class HopClipMoves : public HopClipTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(HopClipMoves, PlaysAndComesBackExactlyToRestWithoutTouchingThePlayer) {
    for (auto& [dir, hop] : GetParam().moves) {
        Move(dir, hop);
        ExpectAtRest();
    }
    if (GetParam().anyHop) {
        EXPECT_GT(peakHeight, 0.4f);       // about half a cell up
        EXPECT_LT(minHeightScale, 0.85f);  // squashed at take-off or landing
        EXPECT_GT(maxHeightScale, 1.08f);  // stretched in the air
    } else {
        EXPECT_LT(peakHeight, 0.1f);  // a bump stays on the ground
        EXPECT_GT(maxLean, 10.0f);    // and leans toward the obstacle
    }
}

INSTANTIATE_TEST_SUITE_P(
    , HopClipMoves,
    ::testing::Values(MoveCase{"HopLeft", {{kX, true}}, true}, MoveCase{"HopRight", {{kZ, true}}, true},
                      MoveCase{"Bump", {{kX, false}}, false},
                      MoveCase{"BumpThenHopTheOtherWay", {{kX, false}, {kZ, true}}, true},
                      MoveCase{"HopsInARow", {{kZ, true}, {kX, true}, {kZ, true}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HopClipTest, BumpLeansTowardTheObstacle) {
    // Facing +x, the head must come forward along +x, whatever way the model faces on its own.
    figure->transform().SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    anim->SetBool("isJump", true);
    Frames(8);  // near the middle of the 0.25 s bump
    glm::vec3 head = figure->transform().TransformPoint({0, 1, 0}) - figure->transform().position();
    EXPECT_GT(head.x, 0.15f);
    EXPECT_NEAR(head.z, 0.0f, 1e-4f);
}

TEST_F(HopClipTest, RunOverItSplatsAndStaysFlatAndThePlayerStaysPut) {
    const glm::vec3 at = player->transform().position();
    anim->SetTrigger("isDie");
    Frames(40);
    EXPECT_LT(figure->transform().localScale().y, 0.35f * kRestScale.y);
    EXPECT_GT(figure->transform().localScale().x, 1.3f * kRestScale.x);
    anim->SetBool("isJump", true);  // nothing brings a dead figure back
    Frames(10);
    EXPECT_LT(figure->transform().localScale().y, 0.35f * kRestScale.y);
    ExpectRootUntouched(at);
}

TEST_F(HopClipTest, FallingOffTheBoardTumbles) {
    glm::vec3 p = player->transform().position();
    for (int i = 0; i < 20; ++i) {
        p.y -= 10.0f * kDt;
        player->transform().SetPosition(p);
        Frames(1);
        ExpectRootUntouched(p);
    }
    EXPECT_EQ(player->GetComponent<hopper::HopClip>()->pose(), hopper::HopClip::Pose::Falling);
    EXPECT_GT(glm::degrees(glm::angle(figure->transform().localRotation())), 30.0f);
}

}  // namespace
