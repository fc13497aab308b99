// What is seen of each death in the moments after it: the stand-in of the figure tells the cause
// while the run itself is already over.
#include "player/death_show.h"

#include <gtest/gtest.h>

#include <functional>

#include "hazards/eagle.h"
#include "tests/hazards/hazard_fixture.h"

namespace hopper::testing {
namespace {

class DeathShowTest : public HazardFixture {};

TEST_F(DeathShowTest, EachCauseOfDeathIsToldByTheFigureAFewMomentsLater) {
    struct Case {
        DeathCause cause;
        bool removed;  // the character itself goes at once
        std::function<bool(const engine::Transform& figure, const glm::vec3& origin)> seen;
        const char* what;
    };
    // A figure without a material of its own counts as white, so an untinted one fails both the
    // burnt test (red below 0.5) and the muddied test (blue below 0.9).
    auto tint = [](const engine::Transform& f) {
        auto* mr = f.gameObject().GetComponent<engine::MeshRenderer>();
        return mr && mr->hasOwnMaterial() ? mr->sharedMaterial->color() : glm::vec4(1.0f);
    };
    const Case cases[] = {
        {DeathCause::Enemy, false, [](auto& f, auto&) { return f.localScale().y < 0.3f; }, "flattened"},
        {DeathCause::Lava, true, [&](auto& f, auto& o) { return tint(f).r < 0.5f && f.position().y < o.y; },
         "burnt and sinking"},
        {DeathCause::Spike, true, [](auto& f, auto& o) { return f.position().y > o.y + 0.8f; }, "tossed up"},
        {DeathCause::Tnt, true, [](auto& f, auto& o) { return glm::length(f.position() - o) > 1.0f; },
         "blown away"},
        {DeathCause::Mud, false, [&](auto& f, auto&) { return tint(f).b < 0.9f; }, "muddied"},
        {DeathCause::Fall, false, [](auto& f, auto& o) { return f.position().y < o.y - 1.0f; }, "falling"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        SafeSquare(3);
        Start(glm::vec3(1, 0, 1));
        // StartFall comes before Die, so the death finds the character already on its way down.
        if (c.cause == DeathCause::Fall) player->StartFall(false);
        if (c.cause == DeathCause::Mud) player->StartFall(false);  // the mud drags it down
        player->Die(c.removed, 0.0f, c.cause);
        const glm::vec3 origin(1, 0, 1);
        // Checked before any frame runs, so the game over cannot depend on the show that follows.
        EXPECT_EQ(gm->GameState(), GameState::GameOver) << "the run ends at once";
        Seconds(0.3f);
        auto* show = world->FindObjectOfType<DeathShow>();
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(show->cause, c.cause);
        engine::GameObject* figure = show->figure.get();
        ASSERT_NE(figure, nullptr);
        EXPECT_TRUE(figure->activeInHierarchy());
        ASSERT_NE(figure->GetComponent<engine::MeshFilter>(), nullptr);
        EXPECT_NE(figure->GetComponent<engine::MeshFilter>()->mesh, nullptr)
            << "it wears the character's look";
        EXPECT_TRUE(c.seen(figure->transform(), origin));
        EXPECT_EQ(Alive(), !c.removed);
        // When the character object outlives the death, its own mesh has to be hidden or it would
        // show beside the figure. After a removal there is no player left to look at, hence the
        // guard.
        if (Alive()) {
            EXPECT_FALSE(player->playerMesh->activeSelf()) << "one character on screen, not two";
        }
    }
}

TEST_F(DeathShowTest, TheEagleIsSeenTakingTheCharacter) {
    SafeSquare(3);
    Start(glm::vec3(1, 0, 1));
    engine::GameObject& eagle = world->Instantiate(*content::Find(content::kEagle));
    player->Die(true, 0.2f, DeathCause::Eagle);
    // Find's pointer is used until the end of the test, 0.6 s in, so the eagle has to live at
    // least that long.
    engine::Transform* model = eagle.transform().Find("Model");
    ASSERT_NE(model, nullptr);
    Seconds(0.2f);
    EXPECT_LT(glm::distance(model->position(), glm::vec3(1, 1.55f, 1)), 0.3f) << "talons on the character";
    // The eagle's root starts 10 to the side, at x 11, and has covered 1 unit in 0.2 s, so it is
    // near x 10. The model is meanwhile at the character, near x 1: the child leaves the root's
    // line, not the root.
    EXPECT_NEAR(eagle.transform().position().x, 1.0f + 10.0f - 1.0f, 0.1f) << "the eagle keeps its own line";
    Seconds(0.4f);
    auto* show = world->FindObjectOfType<DeathShow>();
    ASSERT_NE(show, nullptr);
    EXPECT_FALSE(Alive());
    const glm::vec3 figure = show->figure->transform().position();
    EXPECT_LT(glm::distance(figure, model->position() - glm::vec3(0, 0.75f, 0)), 1e-3f) << "carried off";
    // The figure hangs 0.75 below the model, which was near height 1.55 at the grab, so it began
    // around 0.8. A height above 1.5 shows that it has really been lifted.
    EXPECT_GT(figure.y, 1.5f);
}

}  // namespace
}  // namespace hopper::testing
