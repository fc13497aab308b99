// The hazards' templates against the rays of the game, and their data file.
#include "content/hazard_content.h"

#include <gtest/gtest.h>

#include "engine/log.h"
#include "hazards/enemy.h"
#include "hazards/flying.h"
#include "hazards/item_controller.h"
#include "hazards/on_trigger.h"
#include "tests/hazards/hazard_fixture.h"
#include "world/board_preset.h"

namespace hopper::testing {
namespace {

using engine::Physics;
using engine::RaycastHit;

// Unit directions, so the length passed to a raycast and the distance it reports are both in world
// units.
const glm::vec3 kUp(0, 1, 0), kDown(0, -1, 0), kPlusX(1, 0, 0), kPlusZ(0, 0, 1);

// The tile templates that carry a TrapController, one per trap type checked below. A name added
// here is put through the same checks on tag, animator and spike.
const char* const kTraps[] = {content::kTrapSpike, content::kTrapMud, content::kTrapTnt, content::kTrapLava,
                              content::kTrapInverse};

// Adds nothing to the fixture. Tests that loop over templates call Fresh() at the top of each
// pass, so a tile from the previous pass cannot be what the next ray hits.
class HazardContentTest : public HazardFixture {};

// Drops a ray onto each trap tile and works from the object it hits, not from the one that was
// placed, since that is all a landing check has to go on. Tag, animator and spike must then agree
// with the trap type found there.
TEST_F(HazardContentTest, EveryTrapTileIsFoundByTheLandingCheckAndCarriesWhatItsTypeNeeds) {
    for (const char* name : kTraps) {
        SCOPED_TRACE(name);
        Fresh();
        engine::GameObject& tile = Put(name, 2, -1);
        RaycastHit hit;
        // Starts half a unit above the ground and reaches down to y = -1. A hit distance of 0.5
        // therefore puts the top face at 0.5 - 0.5 = 0.
        ASSERT_TRUE(Physics::Raycast(glm::vec3(2, 0.5f, -1), kDown, hit, 1.5f));
        EXPECT_FLOAT_EQ(hit.distance, 0.5f) << "its top face is at y = 0 like every cell";
        auto* trap = hit.gameObject().GetComponentInParent<TrapController>();
        ASSERT_NE(trap, nullptr);
        EXPECT_EQ(&trap->gameObject(), &hit.gameObject()) << "the controller sits on what the ray hits";
        // The spike plate is plain ground: only its moving spikes are the trap.
        const char* tag = trap->trapType == TrapType::TRAP_INVERSE ? "Inverse"
                          : trap->trapType == TrapType::TRAP_SPIKE ? "Untagged"
                                                                   : "Trap";
        EXPECT_EQ(hit.tag(), tag);
        EXPECT_LT(trap->transform().position().y, 0.0f) << "its rays start inside its own box";
        const bool animated = trap->trapType == TrapType::TRAP_MUD || trap->trapType == TrapType::TRAP_TNT ||
                              trap->trapType == TrapType::TRAP_INVERSE;
        // Compared both ways: a missing animator on mud, TNT or inverse fails, and so does a stray
        // one on spikes or lava.
        EXPECT_EQ(trap->GetComponent<engine::Animator>() != nullptr, animated);
        EXPECT_EQ(trap->spike.get() != nullptr, trap->trapType == TrapType::TRAP_SPIKE);
        if (trap->spike) {
            EXPECT_EQ(trap->spike->transform().parent(), &trap->transform()) << "its relay is a direct child";
            EXPECT_NE(trap->spike->GetComponent<OnTrigger>(), nullptr);
            EXPECT_TRUE(trap->spike->CompareTag("Trap"));
        }
        EXPECT_EQ(tile.transform().position(), glm::vec3(2, 0, -1));
    }
}

// Casts up from the trap's own position, which lies below its top face. The ray must pass out of
// the tile's own box without reporting it, or the player above would never be the first hit.
TEST_F(HazardContentTest, CatchRaysMeetThePlayerStandingOnTheTile) {
    for (const char* name : {content::kTrapMud, content::kTrapTnt}) {
        SCOPED_TRACE(name);
        Fresh();
        TrapController& trap = Trap(name, 0, 0);
        Start();
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(trap.transform().position(), kUp, hit, 1.0f));
        EXPECT_TRUE(hit.gameObject().CompareTag("Player"));
        // One cell on, the ray finds nobody.
        player->transform().SetPosition(glm::vec3(1, 0, 0));
        // Shows that the hit above came from the player: with it moved to x = 1, the same ray at x
        // = 0 meets nothing, not even the tile.
        EXPECT_FALSE(Physics::Raycast(trap.transform().position(), kUp, hit, 1.0f));
    }
}

// Sends a ray sideways from a TNT tile to one neighbour at a time, along +x and +z. Coins lie on
// both cells, so a ray that ran too high and met a pickup in place of the ground would be noticed.
TEST_F(HazardContentTest, BlastRaysHitTheNeighbouringCellOfEveryKind) {
    const char* const neighbours[] = {content::kLandSafeA, content::kLandSlippyLeft, content::kLandRoadRight,
                                      content::kTreePine,  content::kObstacleRock,   content::kTrapMud,
                                      content::kTrapSpike, content::kTrapTnt,        content::kTrapInverse};
    for (const char* n : neighbours) {
        for (glm::vec3 dir : {kPlusX, kPlusZ}) {
            SCOPED_TRACE(std::string(n) + (dir == kPlusX ? " at +x" : " at +z"));
            Fresh();
            TrapController& tnt = Trap(content::kTrapTnt, 0, 0);
            Put(content::kCoin, 0, 0);
            engine::GameObject& cell = Put(n, static_cast<int>(dir.x), static_cast<int>(dir.z));
            Put(content::kCoin, static_cast<int>(dir.x), static_cast<int>(dir.z));
            RaycastHit hit;
            ASSERT_TRUE(Physics::Raycast(tnt.transform().position(), dir, hit));
            EXPECT_NE(&hit.gameObject(), &tnt.gameObject()) << "never its own box";
            // A trap neighbour is expected to be hit on the object that holds its controller,
            // which may sit below the placed root. Other cells must be hit on the root itself.
            auto* ground = cell.GetComponentInChildren<TrapController>();
            EXPECT_EQ(&hit.gameObject(), ground ? &ground->gameObject() : &cell)
                << "the cell itself, not what stands on it";
            // Neighbouring centres are one unit apart and the near face lies halfway: from x = 0
            // to the cell at x = 1 the ray travels 0.5.
            EXPECT_NEAR(hit.distance, 0.5f, 1e-4f);
        }
    }
}

TEST_F(HazardContentTest, TheSpikeRelayReachesAStandingPlayerOnlyWhenUp) {
    TrapController& trap = Trap(content::kTrapSpike, 0, 0);
    Start();
    auto* volume = trap.spike->GetComponent<engine::BoxCollider>();
    auto* body = player->GetComponent<engine::BoxCollider>();
    // Compares heights only, as tile and player share the same cell. Boxes that just touch count
    // as overlapping.
    auto overlaps = [&] { return volume->boundsMax().y >= body->boundsMin().y; };
    // The spike's height is set by hand below, so the trap's own coroutines must not be moving it
    // as well.
    trap.StopAllCoroutines();
    trap.spike->transform().SetLocalPosition(glm::vec3(0.0f));
    EXPECT_FALSE(overlaps()) << "down, it hides in the tile";
    trap.spike->transform().SetLocalPosition(glm::vec3(0, 1, 0));
    EXPECT_TRUE(overlaps());
    EXPECT_GT(body->boundsMax().y, volume->boundsMax().y);
}

TEST_F(HazardContentTest, PickupsVehiclesAndTheBirdAreEquipped) {
    for (auto [name, type] :
         {std::pair{content::kCoin, ItemType::COIN_ITEM}, std::pair{content::kArmor, ItemType::ARMOR_ITEM}}) {
        engine::Prefab p = content::Find(name);
        ASSERT_NE(p->GetComponent<ItemController>(), nullptr) << name;
        EXPECT_EQ(p->GetComponent<ItemController>()->itemType, type);
        auto* relay = p->transform().Find("Trigger")->gameObject().GetComponent<OnTrigger>();
        ASSERT_NE(relay, nullptr);
        EXPECT_FALSE(relay->isTypeTrap);
    }
    // Expected values come from the loaded hazard data, so tuning the data file does not break
    // these checks.
    for (const char* name : {content::kEnemyCar, content::kEnemyTruck, content::kEnemyBus})
        EXPECT_FLOAT_EQ(content::Find(name)->GetComponent<Enemy>()->timeToMove,
                        content::Hazards().enemyTimeToMove);
    ASSERT_NE(content::Find(content::kBird)->GetComponent<Flying>(), nullptr);
    EXPECT_FLOAT_EQ(content::Find(content::kBird)->GetComponent<Flying>()->tweetChance,
                    content::Hazards().tweetChance);
}

TEST_F(HazardContentTest, TheHornRayAtItsHeightMeetsThePlayerAhead) {
    Start(glm::vec3(1, 0, 0));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(glm::vec3(0, Enemy::kHornHeight, 0), kPlusX, hit, Enemy::kHornLength));
    EXPECT_TRUE(hit.gameObject().CompareTag("Player"));
}

// Starts from two land tiles and one pine, lets the hazards be added, then counts what each list
// holds. Land must stay untouched while the tree list takes the traps.
TEST_F(HazardContentTest, TheBoardGetsTrapTilesOnlyWhereTheyAreFair) {
    world->BeginBuild();
    auto& board = world->CreateGameObject("board").AddComponent<BoardManager>();
    board.landPrefabs = {content::Find(content::kLandSafeA), content::Find(content::kLandSafeB)};
    board.treePrefabs = {content::Find(content::kTreePine)};
    world->EndBuild();
    board.SetEnabled(false);
    content::AddHazardsToBoard(board);
    EXPECT_EQ(board.landPrefabs.size(), 2u) << "the plain start rows and safe land stay plain";
    int deadly = 0, inverse = 0, trees = 0;
    for (engine::Prefab p : board.treePrefabs) {
        auto* t = p->GetComponentInChildren<TrapController>(true);
        // Each test adds 0 or 1. With treeCopies at 2, the single pine put in above must be found
        // twice, beside three deadly tiles and one inverse tile.
        deadly += t && KillsAtOnce(t->trapType);
        inverse += t && t->trapType == TrapType::TRAP_INVERSE;
        trees += !t;
    }
    EXPECT_EQ(deadly, 3) << "spike, lava and TNT go with the trees";
    EXPECT_EQ(inverse, 1) << "and so does the inverse tile: a player on the path keeps its controls";
    EXPECT_EQ(trees, content::Hazards().treeCopies);
    // What hits the character throws the spike-hit burst: the spikes and every vehicle.
    const engine::Prefab hit = content::Find(content::kFxSpikeHit);
    EXPECT_EQ(content::Find(content::kTrapSpike)->GetComponentInChildren<TrapController>(true)->hitEffect, hit);
    for (const char* vehicle : {content::kEnemyCar, content::kEnemyTruck, content::kEnemyBus})
        EXPECT_EQ(content::Find(vehicle)->GetComponent<Enemy>()->hitEffect, hit) << vehicle;
    // Obstacles may stand on the safe path: the preset's gain mud, nothing that kills at once.
    int mud = 0;
    for (const hopper::Obstacle& o : DefaultBoardPreset()->obstacles) {
        auto* t = o.prefab->GetComponentInChildren<TrapController>(true);
        if (t) {
            EXPECT_FALSE(KillsAtOnce(t->trapType)) << o.prefab->name();
        }
        mud += t && t->trapType == TrapType::TRAP_MUD;
    }
    EXPECT_EQ(mud, 1);
}

// Breaks the real data file in one place per case and expects a refusal whose message gives the
// file, then the field. The untouched text must parse first, otherwise a refusal would prove
// nothing.
TEST_F(HazardContentTest, BadDataIsRefusedNamingTheFileAndTheField) {
    const std::string good = engine::Assets::ReadText("data/hazards.json").value();
    content::HazardData ok;
    std::string error;
    ASSERT_TRUE(content::ParseHazardData(good, "hazards.json", ok, &error)) << error;
    struct Case {
        // The text to look for, what replaces it, and how the message must go on after the file
        // name.
        std::string from, to, field;
    };
    // The search texts must match the data file to the letter, spaces included; after a change
    // there, the case stops at the assertion on the search result.
    const Case cases[] = {
        {"\"mud\": { \"mudMovingSpeed\": 1.5 },", "", "mud: missing"},
        {"\"tntTimeExplode\": 1.0", "\"tntTimeExplode\": \"soon\"", "tnt.tntTimeExplode: expected a number"},
        {"\"tweetChance\": 0.4", "\"tweetChance\": 1.5", "bird.tweetChance: must be between"},
        {"\"maxSpikeMovingTime\": 0.1", "\"maxSpikeMovingTime\": 0.05", "spike.maxSpikeMovingTime"},
        {"\"treeCopies\": 2", "\"treeCopies\": 2.5", "board.treeCopies: expected a whole number"},
        {"\"priority\": 0.5", "\"priority\": 2", "board.obstacleSlot[0].priority: must be between"},
        {"\"TrapMud\", \"priority\"", "\"TrapTnt\", \"priority\"",
         "board.obstacleSlot[0].template: \"TrapTnt\" kills at once"},
        {"\"treeCopies\": 2", "\"treeCopies\": 0", "board.treeCopies: must be between 1"},
        {"\"TrapSpike\", \"TrapLava\"", "\"TrapSpike\", \"TrapNothing\"", "board.treeSlot[1]: no template"},
        {"{", "[", "(file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string text = good;
        // Takes the first match only. For the last case that is the outermost brace, so the whole
        // document stops being an object and the error names the file instead of a field.
        auto at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        content::HazardData out = ok;
        // A marker that differs from the file's 1.5. If the parser stored values as it read them,
        // a case that fails further on would leave 1.5 here, so 42 must survive every refusal.
        out.mudMovingSpeed = 42.0f;
        std::string err;
        EXPECT_FALSE(content::ParseHazardData(text, "hazards.json", out, &err));
        EXPECT_NE(err.find("hazards.json: " + c.field), std::string::npos) << err;
        EXPECT_EQ(out.mudMovingSpeed, 42.0f) << "nothing is half taken";
    }
}

}  // namespace
}  // namespace hopper::testing
