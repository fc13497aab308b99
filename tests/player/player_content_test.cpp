// The player template against the rays the game casts, and its authored data.
#include "content/player_content.h"

#include "engine/animation.h"
#include "engine/asset_reader.h"
#include "engine/mesh.h"
#include "engine/render.h"
#include "tests/player/run_fixture.h"
#include "tests/support/temp_dir.h"

namespace hopper::testing {
namespace {

using PlayerTemplateTest = RunFixture;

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
        EXPECT_EQ(any && &hit.gameObject() == &p, r.hitsPlayer);
    }
    // And the landing ray finds the cell under the feet.
    Cell(2, 2);
    ASSERT_TRUE(engine::Physics::Raycast(feet + glm::vec3(0, 0.5f, 0), {0, -1, 0}, hit, 1.5f));
    EXPECT_EQ(hit.gameObject().tag(), "SafeLand");
}

TEST_F(PlayerTemplateTest, CharacterTemplatesCarryEveryPlayerPart) {
    ASSERT_FALSE(content::CharacterTemplates().empty());
    for (engine::Prefab c : content::CharacterTemplates()) {
        SCOPED_TRACE(c->name());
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
    EXPECT_EQ(content::CharacterTemplates().front()->name(), "character_chicken");
}

TEST_F(PlayerTemplateTest, StartHidesTheMarksAndHandsTheModelToTheFigure) {
    Board(2);
    Begin();
    EXPECT_FALSE(player->armor->activeSelf());
    EXPECT_FALSE(player->InverseMark->activeSelf());
    EXPECT_EQ(player->playerMesh->name(), "Character");
    ASSERT_NE(player->GetComponent<engine::MeshFilter>()->mesh, nullptr);
    EXPECT_EQ(player->playerMesh->GetComponent<engine::MeshFilter>()->mesh,
              player->GetComponent<engine::MeshFilter>()->mesh);
    // Each clone has its own armor, not the template's.
    EXPECT_FALSE(player->armor->isTemplate());
}

TEST(PlayerDataTest, DamagedDataNamesTheFileAndTheField) {
    const std::string good = engine::Assets::ReadText("data/player.json").value();
    struct Case {
        std::string from, to, field;
    };
    const Case cases[] = {
        {"\"idleTimer\": 2.0", "\"idleTimer\": -1", "idleTimer"},
        {"\"fallingSpeed\": 10.0", "\"fallingSpeed\": \"fast\"", "fallingSpeed"},
        {"\"model\": \"animal_chicken\"", "\"model\": 3", "defaultCharacter.model"},
        {"\"armor\": \"fx_armor_shield\", ", "", "models.armor"},
        {"{", "[", "(file)"},
    };
    const std::string dir = engine::Assets::Dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        testsupport::TempDir tmp;
        std::string text = good;
        auto at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        testsupport::WriteFile(tmp / "data/player.json", text);
        engine::Assets::SetDir(tmp.str());
        content::ResetForTests();
        std::string error;
        EXPECT_FALSE(content::BuildPlayerTemplates(&error));
        EXPECT_NE(error.find("player.json"), std::string::npos) << error;
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
        engine::Assets::SetDir(dir);
    }
    content::ResetForTests();
}

}  // namespace
}  // namespace hopper::testing
