// What is seen of each death until the game-over card comes up (1.3 s on): the stand-in of the
// figure, and of the ground it dies with, tell the cause while the run itself is already over.
#include "player/death_show.h"

#include <gtest/gtest.h>

#include <functional>

#include "hazards/eagle.h"
#include "tests/hazards/hazard_fixture.h"

namespace hopper::testing {
namespace {

class DeathShowTest : public HazardFixture {
public:
    DeathShow* Show() { return world->FindObjectOfType<DeathShow>(); }
    engine::Transform& Figure() { return Show()->figure->transform(); }
    glm::vec4 Tint() {
        auto* mr = Show()->figure->GetComponent<engine::MeshRenderer>();
        return mr && mr->hasOwnMaterial() ? mr->sharedMaterial->color() : glm::vec4(1.0f);
    }
    // Drawn: active with a mesh and an enabled renderer.
    static bool Drawn(const engine::GameObject& g) {
        auto* mf = g.GetComponent<engine::MeshFilter>();
        auto* mr = g.GetComponent<engine::MeshRenderer>();
        return g.activeInHierarchy() && mf && mf->mesh && mr && mr->enabled();
    }
    // How high the figure's look reaches, and how low, in the world: what shows above the ground
    // or the water.
    std::pair<float, float> FigureSpan() {
        const engine::GameObject& fig = *Show()->figure;
        const glm::mat4& m = fig.transform().localToWorldMatrix();
        float lo = 1e9f, hi = -1e9f;
        for (const engine::VoxelBox& b : fig.GetComponent<engine::MeshFilter>()->mesh->boxes)
            for (int k = 0; k < 8; ++k) {
                const glm::vec3 corner = b.center + 0.5f * b.size * glm::vec3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1);
                const float y = (m * glm::vec4(corner, 1.0f)).y;
                lo = std::min(lo, y), hi = std::max(hi, y);
            }
        return {lo, hi};
    }
    float FigureTop() { return FigureSpan().second; }
    // How far a piece of the crumbling cell has tipped from lying flat, in degrees.
    static float Tipped(const engine::GameObject& piece) {
        const glm::vec3 up = piece.transform().rotation() * glm::vec3(0, 1, 0);
        return glm::degrees(std::acos(std::clamp(up.y, -1.0f, 1.0f)));
    }
    static int DrawnUnder(engine::GameObject& root) {
        int n = Drawn(root);
        for (engine::Transform* c : root.transform().children()) n += DrawnUnder(c->gameObject());
        return n;
    }
};

// Each cause, at 0.3 s and at 1.2 s after the death: what the player must be able to read.
TEST_F(DeathShowTest, EachDeathStaysReadableUntilTheCardComes) {
    const glm::vec3 middle(1, 0, 1), corner(0, 0, 0);  // of the 3 x 3 square, with the sea beyond it
    const float sea = DeathShow::kSeaLevel;
    struct Case {
        DeathCause cause;
        bool removed;  // the character itself goes at once
        std::function<bool(DeathShowTest&)> early, late;
        const char* what;
        glm::vec3 at{1, 0, 1};  // where it dies: the middle of the square unless it says
    };
    const auto afloat = [sea](DeathShowTest& t) {
        const auto [low, top] = t.FigureSpan();
        return t.Show()->splashed() && low < sea && top > sea + 0.25f;
    };
    const auto piecesTipped = [](DeathShowTest& t, float degrees) {
        int n = 0;
        for (auto& piece : t.Show()->chunks) n += piece && Tipped(*piece) >= degrees;
        return n == 4;
    };
    const auto y = [](DeathShowTest& t) { return t.Figure().position().y; };
    const Case cases[] = {
        {DeathCause::Enemy, false, [&](auto& t) { return y(t) > 0.5f; },
         [](auto& t) { return t.Figure().localScale().y < 0.3f; }, "knocked up, then flat on the road"},
        {DeathCause::Lava, true, [&](auto& t) { return t.Tint().r < 0.5f && y(t) < 0.0f; },
         [&](auto& t) { return y(t) < -0.2f && y(t) > -0.5f; }, "burnt, going under but not gone"},
        {DeathCause::Spike, true, [&](auto& t) { return y(t) > 0.8f; }, [&](auto& t) { return y(t) > 0.8f; },
         "up on the spikes"},
        {DeathCause::Tnt, true,
         [&](auto& t) { return glm::length(t.Figure().position() - middle) > 0.5f && y(t) > 0.3f; },
         [&](auto& t) { return std::abs(y(t) - 0.12f) < 0.05f && glm::length(t.Figure().position() - middle) > 1.0f; },
         "blown up, and down on its back in front"},
        {DeathCause::Tnt, true, [&](auto& t) { return y(t) > 0.3f; }, afloat,
         "blown up at the edge, and afloat in the sea where it came down", corner},
        {DeathCause::Mud, false, [&](auto& t) { return y(t) > -0.2f && t.Tint().b < 0.95f; },
         [&](auto& t) { return y(t) < -0.2f && y(t) > -0.5f; }, "held in the mud, going under"},
        {DeathCause::Fall, false, [&](auto& t) { return y(t) < 0.0f && y(t) > sea - 0.3f; },
         [&](auto& t) { return afloat(t) && y(t) < sea && y(t) > sea - 0.4f; }, "falling, then afloat in the sea"},
        // Broken at a glance: the quarters already fall in, and the figure with them; at the card it
        // is down among them to its chest, its head still over the ground.
        {DeathCause::Ground, false,
         [&](auto& t) { return t.Show()->chunks.size() == 4 && piecesTipped(t, 15.0f) && y(t) < -0.05f && y(t) > -0.3f; },
         [&](auto& t) { return piecesTipped(t, 20.0f) && y(t) < -0.35f && t.FigureTop() > 0.1f; },
         "the cell breaks up under it and it goes down with the pieces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const glm::vec3 at = c.at;
        Fresh();
        const bool mud = c.cause == DeathCause::Mud;
        if (mud)
            SafeSquare(3, {{1, 1}});
        else
            SafeSquare(3);
        TrapController* mudTrap = mud ? &Trap(content::kTrapMud, 1, 1) : nullptr;
        Start(at);
        engine::GameObject* cell = nullptr;
        world->ForEachObject([&](engine::GameObject& o) {
            if (!cell && o.transform().parent() == nullptr && o.transform().position() == at &&
                o.GetComponent<engine::BoxCollider>())
                cell = &o;
        });
        if (c.cause == DeathCause::Ground) {
            ASSERT_NE(cell, nullptr);
            player->currentGround = cell->ref();
        }
        player->Die(c.removed, 0.0f, c.cause);
        // What the run's rules then do to the real character and its ground: they sink fast (the mud
        // drags it down faster still).
        if (c.cause == DeathCause::Fall || mud) player->StartFall(false);
        if (c.cause == DeathCause::Ground) player->StartFall(true);
        EXPECT_EQ(gm->GameState(), GameState::GameOver) << "the run ends at once";
        for (float when : {0.3f, 1.2f}) {
            SCOPED_TRACE(when);
            Seconds(when == 0.3f ? 0.3f : 0.9f);
            DeathShow* show = Show();
            ASSERT_NE(show, nullptr);
            EXPECT_EQ(show->cause, c.cause);
            ASSERT_TRUE(show->figure);
            EXPECT_TRUE(Drawn(*show->figure)) << "it wears the character's look";
            EXPECT_TRUE((when == 0.3f ? c.early : c.late)(*this)) << "figure at " << y(*this) << ", its top at " << FigureTop();
            EXPECT_EQ(Alive(), !c.removed);
            if (Alive()) {
                EXPECT_FALSE(player->playerMesh->activeSelf()) << "one character on screen, not two";
            }
            if (mud || c.cause == DeathCause::Ground) {
                ASSERT_TRUE(show->ground);
                EXPECT_GE(DrawnUnder(*show->ground), mud ? 2 : 4) << "the ground it dies with is in view";
            }
        }
        if (c.cause == DeathCause::Ground || mud) {
            // The real ground sank out of sight (the run's rules) and draws nothing any more.
            engine::GameObject* real = mud ? &mudTrap->gameObject() : cell;
            ASSERT_NE(real, nullptr);
            EXPECT_EQ(DrawnUnder(*real), 0);
        }
    }
}

// Taken by the eagle: its talons close on the character, and a stand-in of it climbs away with the
// figure for as long as the death is watched (the eagle itself is gone a second after it came).
TEST_F(DeathShowTest, TheEagleIsSeenCarryingTheCharacterOff) {
    SafeSquare(3);
    Start(glm::vec3(1, 0, 1));
    engine::GameObject& eagle = world->Instantiate(*content::Find(content::kEagle));
    auto eagleRef = eagle.ref();
    player->Die(true, 0.2f, DeathCause::Eagle);
    engine::Transform* model = eagle.transform().Find("Model");
    ASSERT_NE(model, nullptr);
    Seconds(0.2f);
    EXPECT_LT(glm::distance(model->position(), glm::vec3(1, 1.55f, 1)), 0.3f) << "talons on the character";
    EXPECT_NEAR(eagle.transform().position().x, 1.0f + 10.0f - 1.0f, 0.1f) << "the eagle keeps its own line";
    Seconds(0.1f);
    DeathShow* show = Show();
    ASSERT_NE(show, nullptr);
    ASSERT_TRUE(show->carrier);
    EXPECT_FALSE(Alive());
    EXPECT_EQ(DrawnUnder(eagle), 0) << "one eagle on screen, not two";
    for (float more : {0.9f, 0.3f}) {
        Seconds(more);
        ASSERT_TRUE(show->carrier);
        EXPECT_GT(DrawnUnder(*show->carrier), 0);
        const glm::vec3 carried = show->carrier->transform().position();
        EXPECT_LT(glm::distance(Figure().position(), carried - glm::vec3(0, 0.75f, 0)), 1e-3f) << "hanging below";
        EXPECT_GT(carried.y, 1.5f);
        EXPECT_LT(glm::distance(carried, glm::vec3(1, 1.55f, 1)), 5.0f) << "still over the board";
    }
    EXPECT_FALSE(eagleRef) << "the eagle itself lived its second";
}

}  // namespace
}  // namespace hopper::testing
