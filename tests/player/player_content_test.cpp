// The player template against the rays the game casts, and its authored data.
#include "content/player_content.h"

#include "content/profile_content.h"
#include "content/world_content.h"
#include "engine/animation.h"
#include "engine/asset_reader.h"
#include "engine/mesh.h"
#include "engine/render.h"
#include "profile/character.h"
#include "tests/player/run_fixture.h"
#include "tests/support/temp_dir.h"

namespace hopper::testing {
namespace {

using PlayerTemplateTest = RunFixture;

// The template is cast against alone, with no ground, so a row marked false can only mean the ray
// missed the player. Together the rows pin the collider's height: a level ray at y = 0 passes
// beneath it, a rising one from there meets it within one unit, and rays starting at y = 0.5 begin
// inside it and must not report it.
TEST_F(PlayerTemplateTest, EveryRayHitsThePlayerOnlyWhereItShould) {
    engine::Prefab tpl = content::Find("player");
    ASSERT_NE(tpl, nullptr);
    engine::GameObject& p = world->Instantiate(*tpl, glm::vec3(2, 0, 2), glm::quat(1, 0, 0, 0));
    const glm::vec3 feet(2, 0, 2);
    engine::RaycastHit hit;
    struct Ray {
        const char* what;
        glm::vec3 origin, dir;
        float length;
        bool hitsPlayer;
    };
    const Ray rays[] = {
        {"landing ray from inside, straight down", feet + glm::vec3(0, 0.5f, 0), {0, -1, 0}, 1.5f, false},
        {"obstacle probe from inside", feet + glm::vec3(0, 0.5f, 0), {1, 0, 0}, 1.2f, false},
        {"armored push at foot height", feet, {0, 0, 1}, 1.0f, false},
        {"mud or TNT catch rising from the trap", feet, {0, 1, 0}, 1.0f, true},
        {"enemy horn from the next cell", glm::vec3(1.0f, 1.5f, 2.0f), {1, 0, 0}, 1.0f, true},
        {"enemy horn from the other side", glm::vec3(2.0f, 1.5f, 3.0f), {0, 0, -1}, 1.0f, true},
    };
    for (const Ray& r : rays) {
        SCOPED_TRACE(r.what);
        bool any = engine::Physics::Raycast(r.origin, r.dir, hit, r.length);
        // `hit` is shared by the rows, so `any` has to be tested first; after a miss it may still
        // hold an earlier ray's object.
        EXPECT_EQ(any && &hit.gameObject() == &p, r.hitsPlayer);
    }
    // And the landing ray finds the cell under the feet.
    Cell(2, 2);
    // From y = 0.5 a length of 1.5 reaches down to y = -1, and the player's own collider around
    // the origin must not mask the cell.
    ASSERT_TRUE(engine::Physics::Raycast(feet + glm::vec3(0, 0.5f, 0), {0, -1, 0}, hit, 1.5f));
    EXPECT_EQ(hit.gameObject().tag(), "SafeLand");
}

TEST_F(PlayerTemplateTest, EveryCharacterIsAPlayerWithItsOwnLook) {
    const auto& infos = content::ProfileData().characters;
    // The loop reads both lists by the same index, so differing sizes have to stop the test here.
    ASSERT_EQ(content::CharacterTemplates().size(), infos.size());
    ASSERT_EQ(infos.size(), 21u);
    for (size_t i = 0; i < infos.size(); ++i) {
        engine::Prefab c = content::CharacterTemplates()[i];
        SCOPED_TRACE(c->name());
        EXPECT_EQ(c->name(), infos[i].templateName);
        // Compares pointers: the name must lead to the very template in the list, not to an equal
        // copy.
        EXPECT_EQ(content::Find(infos[i].templateName), c);
        auto* character = c->GetComponent<Character>();
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->characterName, infos[i].characterName);
        EXPECT_NE(c->GetComponent<engine::MeshFilter>()->mesh, nullptr) << infos[i].model;
        EXPECT_EQ(c->tag(), "Player");
        EXPECT_NE(c->GetComponent<PlayerController>(), nullptr);
        EXPECT_NE(c->GetComponent<engine::Animator>(), nullptr);
        auto* body = c->GetComponent<engine::Rigidbody>();
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->isKinematic);
        EXPECT_NE(c->GetComponent<PlayerController>()->particleJump, nullptr);
        engine::Transform* figure = c->transform().Find("Character");
        ASSERT_NE(figure, nullptr);
        EXPECT_NE(figure->Find("Prop_Question"), nullptr);
        EXPECT_NE(c->transform().Find("Armor"), nullptr);
    }
}

TEST_F(PlayerTemplateTest, StartHidesTheMarksAndHandsTheModelToTheFigure) {
    Board(2);
    Begin();
    EXPECT_FALSE(player->armor->activeSelf());
    EXPECT_FALSE(player->InverseMark->activeSelf());
    EXPECT_EQ(player->playerMesh->name(), "Character");
    ASSERT_NE(player->GetComponent<engine::MeshFilter>()->mesh, nullptr);
    // Pointer equality again: the figure shares the root's mesh.
    EXPECT_EQ(player->playerMesh->GetComponent<engine::MeshFilter>()->mesh,
              player->GetComponent<engine::MeshFilter>()->mesh);
    // Each clone has its own armor, not the template's.
    EXPECT_FALSE(player->armor->isTemplate());
}

// Each case makes one edit to the good text and expects the build to fail with a message naming
// both the file and the field.
TEST(PlayerDataTest, DamagedDataNamesTheFileAndTheField) {
    const std::string good = engine::Assets::ReadText("data/player.json").value();
    struct Case {
        std::string from, to, field;
    };
    // Each `from` must match the file's text exactly, spacing included. Nested fields are reported
    // by dotted path, while the last case breaks the outermost brace, so no field can be named and
    // "(file)" stands in.
    const Case cases[] = {
        {"\"idleTimer\": 2.0", "\"idleTimer\": -1", "idleTimer"},
        {"\"fallingSpeed\": 10.0", "\"fallingSpeed\": \"fast\"", "fallingSpeed"},
        {"\"landingDust\": \"fx_dust\"", "\"landingDust\": 3", "models.landingDust"},
        {"\"armor\": \"fx_armor_shield\",", "", "models.armor"},
        {"{", "[", "(file)"},
    };
    const std::string dir = engine::Assets::Dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        testsupport::TempDir tmp;
        std::string text = good;
        auto at = text.find(c.from);
        // Stops before the asset directory is switched, so an outdated `from` string leaves later
        // tests reading the real data.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        testsupport::WriteFile(tmp / "data/player.json", text);
        engine::Assets::SetDir(tmp.str());
        std::string error;
        EXPECT_FALSE(content::BuildPlayerTemplates(&error));
        EXPECT_NE(error.find("player.json"), std::string::npos) << error;
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
        // The directory is global state; the checks above are EXPECTs so that a failed one still
        // reaches this restore.
        engine::Assets::SetDir(dir);
    }
}

}  // namespace
}  // namespace hopper::testing

namespace hopper::testing {
namespace {

// The player's moves on the board's own templates: a tree bumps, a road is noticed, armor walks
// into a rock and knocks it loose, and past the last tile the player falls.
TEST_F(PlayerTemplateTest, MovesOnTheBoardsOwnTemplates) {
    std::string error;
    // The fixture's setup builds only the player templates, so the board's must exist before
    // `place` looks them up.
    ASSERT_TRUE(content::BuildWorldTemplates(&error)) << error;
    auto place = [&](const char* name, int x, int z) -> engine::GameObject& {
        return world->Instantiate(*content::Find(name), glm::vec3(x, 0, z), glm::quat(1, 0, 0, 0));
    };
    place(content::kLandSafeA, 0, 0);
    place(content::kTreePine, 1, 0);
    place(content::kLandRoadLeft, 0, 1);
    engine::GameObject& rock = place(content::kObstacleRock, 1, 1);
    Begin();

    Hop(kLeftX);
    EXPECT_EQ(Count("bump"), 1);  // the tree
    EXPECT_EQ(Pos(), glm::vec3(0.0f));
    Hop(kRightX);
    EXPECT_EQ(Pos(), glm::vec3(0, 0, 1));
    EXPECT_TRUE(player->isWalkOnRoad);

    // One second is 60 frames, and a Hop runs 21, so the armor outlasts the push into the rock.
    gm->invincibleTime = 1.0f;
    player->ActivateInvisibleMode();
    Hop(kLeftX);
    EXPECT_EQ(Pos(), glm::vec3(1, 0, 1));
    EXPECT_FALSE(player->isWalkOnRoad);
    // Searches the children too, since the template's body need not sit on its root.
    auto* body = rock.GetComponentInChildren<engine::Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->isKinematic);

    // From (1, 0, 1) this leads to (1, 0, 2), where nothing was placed. Only 42 of the 60 armored
    // frames have passed by the check, so armor does not prevent a fall.
    Hop(kRightX);
    EXPECT_EQ(LastCause(), "fall");
}

}  // namespace
}  // namespace hopper::testing
