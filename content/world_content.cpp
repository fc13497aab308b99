#include "content/world_content.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "content/hazard_content.h"
#include "content/motion/motion_content.h"
#include "content/templates.h"
#include "engine/animation.h"
#include "engine/asset_reader.h"
#include "engine/context.h"
#include "engine/json_text.h"
#include "engine/mesh.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "hazards/enemy.h"
#include "world/board_manager.h"
#include "world/board_preset.h"
#include "world/slippery.h"

namespace hopper::content {

namespace {

// Read once from the game's data; shared with every world made inside the context that read it.
struct Loaded {
    static constexpr bool kSharedWithNewWorlds = true;
    BoardSceneValues values;
};

BoardSceneValues& sceneValues() {
    return engine::Context::Current().Get<Loaded>().values;
}

void AddLook(engine::GameObject& obj, engine::MeshPtr mesh) {
    obj.AddComponent<engine::MeshFilter>().mesh = std::move(mesh);
    obj.AddComponent<engine::MeshRenderer>();
}
void AddLook(engine::GameObject& obj, const std::string& model) {
    AddLook(obj, engine::ModelLibrary::Want(model));
}

// What stands on a tile without the tile: models that build on a land tile list its boxes first.
engine::MeshPtr WithoutTile(const std::string& model, const std::string& tile) {
    engine::MeshPtr whole = engine::ModelLibrary::Want(model);
    engine::MeshPtr base = engine::ModelLibrary::Want(tile);
    if (!whole || !base || base->boxes.size() >= whole->boxes.size()) return whole;
    for (size_t i = 0; i < base->boxes.size(); ++i) {
        const engine::VoxelBox& a = whole->boxes[i];
        const engine::VoxelBox& b = base->boxes[i];
        if (a.center != b.center || a.size != b.size || a.color != b.color) return whole;
    }
    auto part = std::make_shared<engine::Mesh>();
    part->name = model + "/top";
    part->boxes.assign(whole->boxes.begin() + static_cast<long>(base->boxes.size()), whole->boxes.end());
    part->boundsMin = part->boxes.front().center - part->boxes.front().size * 0.5f;
    part->boundsMax = part->boxes.front().center + part->boxes.front().size * 0.5f;
    for (const engine::VoxelBox& v : part->boxes) {
        part->boundsMin = glm::min(part->boundsMin, v.center - v.size * 0.5f);
        part->boundsMax = glm::max(part->boundsMax, v.center + v.size * 0.5f);
    }
    return part;
}

// A land cell: one unit wide, its top face at y = 0, so the character stands at y = 0 and a ray
// along the ground at exactly y = 0 runs in the plane of the top face and passes over it.
engine::GameObject& Cell(const char* name, const std::string& tag) {
    engine::GameObject& cell = engine::Templates::Create(name);
    cell.SetTag(tag);
    auto& box = cell.AddComponent<engine::BoxCollider>();
    box.center = glm::vec3(0.0f, -0.5f, 0.0f);
    box.size = glm::vec3(1.0f);
    return cell;
}

void LandTemplate(const char* name, const std::string& tag, const std::string& model) {
    engine::GameObject& cell = Cell(name, tag);
    AddLook(cell, model);
    Register(name, cell);
}

// A tree blocks its cell: the obstacle probe (y = 0.5) meets it, and the landing ray, which starts
// inside it, goes on to the tile. It starts a little above the ground, so the armored push (a ray
// at y = 0) never reaches it: a tree does not budge.
void TreeTemplate(const char* name, const std::string& model) {
    engine::GameObject& cell = Cell(name, "Untagged");
    AddLook(cell, model);
    engine::GameObject& tree = engine::Templates::Create("Tree", &cell);
    tree.SetTag("Obstacle");
    auto& box = tree.AddComponent<engine::BoxCollider>();
    box.center = glm::vec3(0.0f, 0.55f, 0.0f);
    box.size = glm::vec3(0.8f, 0.9f, 0.8f);
    Register(name, cell);
}

// A static obstacle: a body of its own on the tile, kinematic until an armored character knocks it
// off. Its box reaches below the ground so that the push ray at y = 0 hits it, and up through the
// probe height.
void ObstacleTemplate(const char* name, const std::string& model, const std::string& tile) {
    engine::GameObject& cell = Cell(name, "Untagged");
    AddLook(cell, tile);
    engine::GameObject& block = engine::Templates::Create("Obstacle", &cell);
    block.SetTag("Obstacle");
    auto& box = block.AddComponent<engine::BoxCollider>();
    box.center = glm::vec3(0.0f, 0.4f, 0.0f);
    box.size = glm::vec3(0.8f, 1.0f, 0.8f);
    auto& body = block.AddComponent<engine::Rigidbody>();
    body.isKinematic = true;
    AddLook(block, WithoutTile(model, tile));
    Register(name, cell);
}

// Coins and armor: the look on the pickup, and a trigger volume "Trigger" as its direct child where
// the standing character is noticed. Rays pass through triggers, so the landing ray still finds the
// tile below.
void PickupTemplate(const char* name, const std::string& model) {
    engine::GameObject& pickup = engine::Templates::Create(name);
    AddLook(pickup, model);
    engine::GameObject& trigger = engine::Templates::Create("Trigger", &pickup);
    auto& box = trigger.AddComponent<engine::BoxCollider>();
    box.isTrigger = true;
    box.center = glm::vec3(0.0f, 0.5f, 0.0f);
    box.size = glm::vec3(0.6f, 0.8f, 0.6f);
    AddSpinner(pickup, std::string(name) == kCoin ? SpinKind::Coin : SpinKind::Armor);
    Register(name, pickup);
}

// The ambient bird is placed one unit above its cell; its model sits on the tile below.
void BirdTemplate() {
    engine::GameObject& bird = engine::Templates::Create(kBird);
    auto& clip = bird.AddComponent<engine::Animation>();
    clip.clip = "Fly";
    clip["Fly"];
    engine::GameObject& model = engine::Templates::Create("Model", &bird);
    model.transform().SetLocalPosition(glm::vec3(0.0f, -1.0f, 0.0f));
    AddLook(model, "bird_small");
    AddFlyClip(bird, FlyKind::Bird);
    Register(kBird, bird);
}

// A vehicle: its model as a child (whose facing aims the horn), an animator for its "Trigger", and
// a trigger volume that catches the character. The volume stays clear of the road surface.
void EnemyTemplate(const char* name, const std::string& model) {
    engine::GameObject& enemy = engine::Templates::Create(name);
    auto& box = enemy.AddComponent<engine::BoxCollider>();
    box.isTrigger = true;
    box.center = glm::vec3(0.0f, 0.45f, 0.0f);
    box.size = glm::vec3(0.6f, 0.7f, 0.9f);
    enemy.AddComponent<engine::Animator>();
    enemy.AddComponent<Enemy>();
    engine::GameObject& look = engine::Templates::Create("Model", &enemy);
    AddLook(look, model);
    AddTriggerClip(enemy, TriggerKind::Enemy);  // a little bounce at every step
    Register(name, enemy);
}

std::vector<engine::Prefab> Templates(std::initializer_list<const char*> names) {
    std::vector<engine::Prefab> out;
    for (const char* n : names) out.push_back(Find(n));
    return out;
}

}  // namespace

bool LoadBoardScene(const std::string& path, BoardSceneValues& out, std::string* error) {
    auto text = engine::Assets::ReadFile(path);
    if (!text.ok()) {
        if (error) *error = text.error();  // names the file and why
        return false;
    }
    return ParseBoardScene(text.value(), path, out, error);
}

bool ParseBoardScene(const std::string& text, const std::string& source, BoardSceneValues& out, std::string* error) {
    auto fail = [&](const std::string& msg) {
        if (error) *error = source + ": " + msg;
        return false;
    };
    auto parsed = engine::ParseJsonText(text);
    if (!parsed) return fail(parsed.error());
    const nlohmann::json& doc = *parsed;
    if (!doc.is_object()) return fail("expected an object");
    struct Field {
        const char* name;
        int BoardSceneValues::*slot;
        int lo, hi;
        const char* unit;
    };
    static const Field kFields[] = {{"boardRow", &BoardSceneValues::boardRow, 3, 64, "cells across a row"},
                                    {"boardLength", &BoardSceneValues::boardLength, 1, 1000, "rows"}};
    BoardSceneValues v;
    for (const auto& item : doc.items()) {
        const std::string& key = item.key();
        if (!key.empty() && key[0] == '_') continue;
        const Field* field = nullptr;
        for (const Field& f : kFields)
            if (key == f.name) field = &f;
        if (!field) return fail(engine::OneLine(key) + ": unknown field");
        const std::string range =
            std::to_string(field->lo) + " and " + std::to_string(field->hi) + " " + field->unit;
        if (!item.value().is_number_integer())
            return fail(key + ": expected a whole number between " + range);
        // Compared before narrowing: 4294967299 must not pass as 3.
        std::optional<int64_t> n = engine::JsonInt(item.value());
        if (!n || *n < field->lo || *n > field->hi) return fail(key + ": must be between " + range);
        v.*field->slot = static_cast<int>(*n);
    }
    for (const Field& f : kFields)
        if (!doc.contains(f.name)) return fail(std::string(f.name) + ": missing");
    out = v;
    return true;
}

const BoardSceneValues& BoardScene() {
    return sceneValues();
}

void SetBoardScene(const BoardSceneValues& values) {
    sceneValues() = values;
}

bool BuildWorldTemplates(std::string* error) {
    LandTemplate(kLandSafeA, "SafeLand", "land_safe_a");
    LandTemplate(kLandSafeB, "SafeLand", "land_safe_b");
    LandTemplate(kLandSafeC, "SafeLand", "land_safe_c");
    LandTemplate(kLandSlippyLeft, "Untagged", "land_ice_left");
    LandTemplate(kLandSlippyRight, "Untagged", "land_ice_right");
    // Ice carries whoever lands on it along its arrows (the board says where each chain ends).
    Find(kLandSlippyLeft)->AddComponent<Slippery>().direction = glm::vec3(1, 0, 0);
    Find(kLandSlippyRight)->AddComponent<Slippery>().direction = glm::vec3(0, 0, 1);
    LandTemplate(kLandRoadLeft, "Road", "land_road_left");
    LandTemplate(kLandRoadRight, "Road", "land_road_right");
    // The tree slot never lands on the safe path, so it is where traps that kill at once belong
    // (they join treePrefabs). The path only carries safe land, slippery land and obstacles.
    TreeTemplate(kTreePine, "tree_pine");
    TreeTemplate(kTreeRound, "tree_round");
    TreeTemplate(kTreeBlock, "tree_block");
    ObstacleTemplate(kObstacleRock, "obstacle_rock", "land_safe_a");
    ObstacleTemplate(kObstacleCrate, "obstacle_crate", "land_safe_a");
    PickupTemplate(kCoin, "pickup_coin");
    PickupTemplate(kArmor, "pickup_armor");
    BirdTemplate();
    EnemyTemplate(kEnemyCar, "enemy_car");
    EnemyTemplate(kEnemyTruck, "enemy_truck");
    EnemyTemplate(kEnemyBus, "enemy_bus");
    engine::ModelLibrary::Want("land_water");  // the sea's tiles round the camera rig

    BoardSceneValues scene;
    if (!LoadBoardScene(engine::Assets::PathOf("data/board_scene.json"), scene, error)) return false;
    auto preset = LoadBoardPreset(DefaultBoardPresetPath(), error);
    if (!preset) return false;
    sceneValues() = scene;
    SetDefaultBoardPreset(std::move(preset));
    return true;
}

void AddBoard(engine::World& world) {
    engine::GameObject& obj = world.CreateGameObject("BoardManager");
    BoardManager& board = obj.AddComponent<BoardManager>();
    board.boardRow = BoardScene().boardRow;
    board.boardLength = BoardScene().boardLength;
    // Safe land and slippery land are all the safe path ever carries; anything that kills at once
    // goes with the trees.
    board.landPrefabs = Templates({kLandSafeA, kLandSafeB, kLandSafeC});
    board.slippyPrefabs = Templates({kLandSlippyLeft, kLandSlippyRight});
    board.treePrefabs = Templates({kTreePine, kTreeRound, kTreeBlock});
    board.enemyLandPrefabs = Templates({kLandRoadLeft, kLandRoadRight});
    board.enemyPrefabs = Templates({kEnemyCar, kEnemyTruck, kEnemyBus});
    board.coinPrefab = Find(kCoin);
    board.armorPrefab = Find(kArmor);
    board.birdPrefab = Find(kBird);
    AddHazardsToBoard(board);  // trap tiles among the trees, the spike-hit effect
}

}  // namespace hopper::content
