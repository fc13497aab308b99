#include "content/hazard_content.h"

#include <nlohmann/json.hpp>

#include "content/motion/motion_content.h"
#include "content/motion/particle_burst.h"
#include "content/motion/trap_look.h"
#include "content/templates.h"
#include "content/world_content.h"
#include "engine/animation.h"
#include "engine/asset_reader.h"
#include "engine/context.h"
#include "engine/json_text.h"
#include "engine/mesh.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "hazards/eagle.h"
#include "hazards/enemy.h"
#include "hazards/flying.h"
#include "hazards/item_controller.h"
#include "hazards/on_trigger.h"
#include "hazards/trap_controller.h"
#include "player/player_controller.h"
#include "world/board_manager.h"
#include "world/board_preset.h"

namespace hopper::content {

namespace {

constexpr const char* kFile = "data/hazards.json";
// The trap part sits this far below the ground, so its rays start inside its own box.
constexpr float kTrapSink = 0.05f;

// Read once from the game's data; shared with every world made inside the context that read it.
struct Loaded {
    static constexpr bool kSharedWithNewWorlds = true;
    HazardData data;
};

HazardData& data() {
    return engine::Context::Current().Get<Loaded>().data;
}

struct Reader {
    const std::string& file;
    std::string* error;
    bool ok = true;
    bool Fail(const std::string& field, const std::string& what) {
        if (ok && error) *error = file + ": " + field + ": " + what;
        ok = false;
        return false;
    }
    const nlohmann::json* Section(const nlohmann::json& j, const char* name) {
        if (!ok) return nullptr;
        auto it = j.find(name);
        if (it == j.end()) return Fail(name, "missing"), nullptr;
        if (!it->is_object()) return Fail(name, "expected an object"), nullptr;
        return &*it;
    }
    // A number in [lo, hi].
    // Checked as written, before it becomes a float: 1e308 is refused, not read as infinity.
    void Number(const nlohmann::json* s, const std::string& section, const char* field, float lo, float hi,
                const char* unit, float& out) {
        if (!ok || !s) return;
        const std::string at = section + "." + field;
        const std::string range = engine::NumberText(lo) + " and " + engine::NumberText(hi) + " " + unit;
        auto it = s->find(field);
        if (it == s->end()) return void(Fail(at, "missing"));
        if (!it->is_number()) return void(Fail(at, "expected a number between " + range));
        const std::optional<float> v = engine::JsonFloat(*it);
        if (!v || !(*v >= lo && *v <= hi)) return void(Fail(at, "must be between " + range));
        out = *v;
    }
    // A whole number of copies, 1 to 100.
    void Count(const nlohmann::json* s, const std::string& section, const char* field, int& out) {
        float v = 1.0f;
        Number(s, section, field, 1.0f, 100.0f, "copies", v);
        if (ok && v != static_cast<float>(static_cast<int>(v)))
            Fail(section + "." + field, "expected a whole number");
        if (ok) out = static_cast<int>(v);
    }
    void Slots(const nlohmann::json* s, const std::string& section, const char* field,
               std::vector<HazardData::Slot>& out) {
        if (!ok || !s) return;
        const std::string at = section + "." + field;
        auto it = s->find(field);
        if (it == s->end()) return void(Fail(at, "missing"));
        if (!it->is_array()) return void(Fail(at, "expected a list of objects with template and priority"));
        out.clear();
        for (size_t i = 0; ok && i < it->size(); ++i) {
            const auto& e = (*it)[i];
            const std::string item = at + "[" + std::to_string(i) + "]";
            if (!e.is_object()) return void(Fail(item, "expected an object with template and priority"));
            HazardData::Slot slot;
            auto t = e.find("template");
            if (t == e.end() || !t->is_string())
                return void(Fail(item + ".template", "expected a template name"));
            if (!Has(t->get<std::string>()))
                return void(
                    Fail(item + ".template", "no template named " + engine::Quoted(t->get<std::string>())));
            slot.name = t->get<std::string>();
            Number(&e, item, "priority", 0.0f, 1.0f, "(a chance per cell)", slot.priority);
            out.push_back(slot);
        }
    }
    void Names(const nlohmann::json* s, const std::string& section, const char* field,
               std::vector<std::string>& out) {
        if (!ok || !s) return;
        const std::string at = section + "." + field;
        auto it = s->find(field);
        if (it == s->end()) return void(Fail(at, "missing"));
        if (!it->is_array()) return void(Fail(at, "expected a list of template names"));
        out.clear();
        for (size_t i = 0; i < it->size(); ++i) {
            const auto& n = (*it)[i];
            const std::string item = at + "[" + std::to_string(i) + "]";
            if (!n.is_string() || n.get<std::string>().empty())
                return void(Fail(item, "expected a template name"));
            if (!Has(n.get<std::string>()))
                return void(Fail(item, "no template named " + engine::Quoted(n.get<std::string>())));
            out.push_back(n.get<std::string>());
        }
    }
};

// The trap controller of a tile template, if it is one.
TrapController* TrapOf(engine::Prefab tile) {
    return tile ? tile->GetComponentInChildren<TrapController>(true) : nullptr;
}

void AddLook(engine::GameObject& obj, const std::string& model) {
    obj.AddComponent<engine::MeshFilter>().mesh = engine::ModelLibrary::Want(model);
    obj.AddComponent<engine::MeshRenderer>();
}

// A look on its own child "Model" (the part the clips move), lifted back to the ground: models have
// their top face at local y = 0.
void AddGroundLook(engine::GameObject& part, const std::string& model) {
    engine::GameObject& look = engine::Templates::Create("Model", &part);
    look.transform().SetLocalPosition(glm::vec3(0.0f, kTrapSink, 0.0f));
    AddLook(look, model);
}

// A part of a trap's look: a model on a child of the trap part, flat on the ground (the part sits
// kTrapSink below it).
engine::GameObject& LookPart(engine::GameObject& part, const char* name, const std::string& model,
                             glm::vec3 at) {
    engine::GameObject& g = engine::Templates::Create(name, &part);
    g.transform().SetLocalPosition(at + glm::vec3(0.0f, kTrapSink, 0.0f));
    AddLook(g, model);
    g.GetComponent<engine::MeshRenderer>()->castShadows = false;
    return g;
}

// What tells a trap apart before anyone lands on it: bubbles on mud, a glinting fuse on TNT and,
// while it burns, the cells along +x and +z that its blast takes.
void AddRestLook(engine::GameObject& part, TrapType type) {
    if (type == TrapType::TRAP_MUD) {
        for (glm::vec3 at :
             {glm::vec3(-0.22f, 0, 0.18f), glm::vec3(0.2f, 0, -0.05f), glm::vec3(-0.05f, 0, -0.28f)})
            LookPart(part, TrapLook::kBubble, "fx_bubble", at);
    } else if (type == TrapType::TRAP_TNT) {
        LookPart(part, TrapLook::kGlint, "fx_fuse_spark", glm::vec3(-0.23f, 0.17f, -0.32f)).SetActive(false);
        LookPart(part, TrapLook::kReach, "fx_blast_reach", glm::vec3(1, 0, 0)).SetActive(false);
        LookPart(part, TrapLook::kReach, "fx_blast_reach", glm::vec3(0, 0, 1)).SetActive(false);
    } else {
        return;
    }
    part.AddComponent<TrapLook>();
}

// A trap tile: an empty root that the board clones at the cell (y = 0), and below it the trap part
// with the tag the landing check looks for, the tile's box (y -1..0, like every land cell) and the
// controller. Mud, TNT and the inverse tile play their "Trigger" on an animator of that part.
TrapController& TrapTile(const char* name, TrapType type, const char* tag, const std::string& model) {
    engine::GameObject& root = engine::Templates::Create(name);
    engine::GameObject& part = engine::Templates::Create(kTrapPart, &root);
    part.transform().SetLocalPosition(glm::vec3(0.0f, -kTrapSink, 0.0f));
    part.SetTag(tag);
    auto& box = part.AddComponent<engine::BoxCollider>();
    box.center = glm::vec3(0.0f, -0.5f + kTrapSink, 0.0f);
    box.size = glm::vec3(1.0f);
    auto& trap = part.AddComponent<TrapController>();
    trap.trapType = type;
    if (type == TrapType::TRAP_SPIKE && Has(kFxSpikeHit)) trap.hitEffect = Find(kFxSpikeHit);
    if (type == TrapType::TRAP_TNT) trap.blastEffect = [](const glm::vec3& at) { SpawnBlast(at); };
    AddGroundLook(part, model);
    // What "Trigger" looks like: mud wobbles, the fuse blinks, the inverse tile pulses.
    if (type == TrapType::TRAP_MUD || type == TrapType::TRAP_TNT || type == TrapType::TRAP_INVERSE) {
        part.AddComponent<engine::Animator>();
        AddTriggerClip(part, type == TrapType::TRAP_MUD   ? TriggerKind::Mud
                             : type == TrapType::TRAP_TNT ? TriggerKind::Tnt
                                                          : TriggerKind::Inverse);
    }
    AddRestLook(part, type);
    Register(name, root);
    return trap;
}

// The spike tile's moving part: the spikes, and the relay volume that rises with them. Down, the
// volume lies inside the tile, clear of the player's feet; up, it stands through them. Only the
// spikes are deadly: the plate itself is plain ground to the landing check, so a player who lands
// while they are down lives, and one still standing there when they come up is caught.
void SpikeTile() {
    TrapController& trap = TrapTile(kTrapSpike, TrapType::TRAP_SPIKE, "Untagged", "trap_spike");
    engine::GameObject& spike = engine::Templates::Create(TrapController::kSpikeName, &trap.gameObject());
    spike.SetTag(tags::kTrap);
    auto& volume = spike.AddComponent<engine::BoxCollider>();
    volume.isTrigger = true;
    volume.center = glm::vec3(0.0f, -0.5f, 0.0f);
    volume.size = glm::vec3(0.7f, 0.8f, 0.7f);
    spike.AddComponent<OnTrigger>().isTypeTrap = true;
    AddGroundLook(spike, "trap_spike_spikes");
    // The warning before they rise: the tips tremble up through the plate and glint.
    trap.gameObject().AddComponent<TrapLook>();
}

// Faces -x: cloned beside the character on its +x side, it sweeps in toward it.
void EagleTemplate() {
    engine::GameObject& eagle = engine::Templates::Create(kEagle);
    eagle.transform().SetRotation(engine::rot::Euler(0.0f, -90.0f, 0.0f));
    // Cloned where the template stands and placed by itself a frame later: out of sight till then.
    eagle.transform().SetPosition(glm::vec3(0.0f, -50.0f, 0.0f));
    eagle.AddComponent<Eagle>();
    engine::GameObject& look = engine::Templates::Create("Model", &eagle);
    AddLook(look, "bird_eagle");
    AddFlyClip(eagle, FlyKind::Eagle);  // no clip of its own: it always beats its wings
    Register(kEagle, eagle);
}

// The world's pickups get their controller and a relay on their trigger volume (a direct child).
bool EquipPickup(const char* name, ItemType type, std::string* error) {
    engine::Prefab pickup = Has(name) ? Find(name) : nullptr;
    engine::Transform* volume = pickup ? pickup->transform().Find("Trigger") : nullptr;
    if (!volume) {
        if (error)
            *error =
                std::string("template \"") + name + "\" needs a child \"Trigger\" with its trigger volume";
        return false;
    }
    if (!pickup->GetComponent<ItemController>()) pickup->AddComponent<ItemController>().itemType = type;
    if (!volume->gameObject().GetComponent<OnTrigger>())
        volume->gameObject().AddComponent<OnTrigger>().isTypeTrap = false;
    return true;
}

}  // namespace

bool ParseHazardData(const std::string& text, const std::string& file, HazardData& out, std::string* error) {
    Reader r{file, error};
    auto parsed = engine::ParseJsonText(text);
    if (!parsed) return r.Fail("(file)", parsed.error());
    const nlohmann::json& j = *parsed;
    if (!j.is_object()) return r.Fail("(file)", "not a JSON object");
    HazardData d;
    const auto* spike = r.Section(j, "spike");
    r.Number(spike, "spike", "minSpikeMovingTime", 0.01f, 10.0f, "seconds", d.minSpikeMovingTime);
    r.Number(spike, "spike", "maxSpikeMovingTime", 0.01f, 10.0f, "seconds", d.maxSpikeMovingTime);
    if (r.ok && d.maxSpikeMovingTime < d.minSpikeMovingTime)
        r.Fail("spike.maxSpikeMovingTime", "must not be below minSpikeMovingTime");
    r.Number(r.Section(j, "mud"), "mud", "mudMovingSpeed", 0.0f, 60.0f, "seconds", d.mudMovingSpeed);
    r.Number(r.Section(j, "tnt"), "tnt", "tntTimeExplode", 0.0f, 60.0f, "seconds", d.tntTimeExplode);
    r.Number(r.Section(j, "enemy"), "enemy", "timeToMove", 0.05f, 60.0f, "seconds", d.enemyTimeToMove);
    r.Number(r.Section(j, "bird"), "bird", "tweetChance", 0.0f, 1.0f, "(a chance)", d.tweetChance);
    r.Number(r.Section(j, "eagle"), "eagle", "speed", 0.0f, 100.0f, "cells per second", d.eagleSpeed);
    const auto* board = r.Section(j, "board");
    r.Count(board, "board", "treeCopies", d.treeCopies);
    r.Slots(board, "board", "obstacleSlot", d.obstacleSlot);
    r.Names(board, "board", "treeSlot", d.treeSlot);
    // The safe path carries obstacles now and then: none of them may kill at once.
    for (size_t i = 0; r.ok && i < d.obstacleSlot.size(); ++i)
        if (TrapController* t = TrapOf(Find(d.obstacleSlot[i].name)); t && KillsAtOnce(t->trapType))
            r.Fail("board.obstacleSlot[" + std::to_string(i) + "].template",
                   engine::Quoted(d.obstacleSlot[i].name) +
                       " kills at once and would land on the safe path; put it in treeSlot");
    if (!r.ok) return false;
    out = std::move(d);
    return true;
}

const HazardData& Hazards() {
    return data();
}

bool BuildHazardTemplates(std::string* error) {
    // The tiles first: the data's board section names them. Its numbers are set on them after.
    SpikeTile();
    TrapTile(kTrapMud, TrapType::TRAP_MUD, tags::kTrap, "trap_mud");
    TrapTile(kTrapTnt, TrapType::TRAP_TNT, tags::kTrap, "trap_tnt");
    TrapTile(kTrapLava, TrapType::TRAP_LAVA, tags::kTrap, "trap_lava");
    TrapTile(kTrapInverse, TrapType::TRAP_INVERSE, tags::kInverse, "trap_inverse");
    EagleTemplate();
    auto text = engine::Assets::ReadText(kFile);
    if (!text) {
        if (error) *error = text.error();
        return false;
    }
    if (!ParseHazardData(*text, engine::Assets::PathOf(kFile), data(), error)) return false;

    const HazardData& d = data();
    for (const char* name : {kTrapSpike, kTrapMud, kTrapTnt, kTrapLava, kTrapInverse}) {
        TrapController* trap = TrapOf(Find(name));
        trap->minSpikeMovingTime = d.minSpikeMovingTime;
        trap->maxSpikeMovingTime = d.maxSpikeMovingTime;
        trap->mudMovingSpeed = d.mudMovingSpeed;
        trap->tntTimeExplode = d.tntTimeExplode;
    }
    Find(kEagle)->GetComponent<Eagle>()->speed = d.eagleSpeed;
    // The board takes its obstacles from the preset when it starts: the obstacle slot joins there.
    if (std::shared_ptr<const BoardPreset> preset = DefaultBoardPreset(); preset && !d.obstacleSlot.empty()) {
        auto withTraps = std::make_shared<BoardPreset>(*preset);
        for (const HazardData::Slot& slot : d.obstacleSlot)
            withTraps->obstacles.push_back({slot.priority, Find(slot.name)});
        SetDefaultBoardPreset(std::move(withTraps));
    }
    if (!EquipPickup(kCoin, ItemType::COIN_ITEM, error)) return false;
    if (!EquipPickup(kArmor, ItemType::ARMOR_ITEM, error)) return false;
    for (const char* name : {kEnemyCar, kEnemyTruck, kEnemyBus})
        if (engine::Prefab enemy = Has(name) ? Find(name) : nullptr)
            if (auto* e = enemy->GetComponent<Enemy>()) {
                e->timeToMove = data().enemyTimeToMove;
                if (Has(kFxSpikeHit)) e->hitEffect = Find(kFxSpikeHit);
            }
    if (engine::Prefab bird = Has(kBird) ? Find(kBird) : nullptr) {
        auto* flying = bird->GetComponent<Flying>();
        if (!flying) flying = &bird->AddComponent<Flying>();
        flying->tweetChance = data().tweetChance;
    }
    return true;
}

void AddHazardsToBoard(BoardManager& board) {
    const HazardData& d = data();
    const std::vector<engine::Prefab> trees = board.treePrefabs;
    for (int i = 1; i < d.treeCopies; ++i)
        board.treePrefabs.insert(board.treePrefabs.end(), trees.begin(), trees.end());
    for (const std::string& n : d.treeSlot) board.treePrefabs.push_back(Find(n));
}

}  // namespace hopper::content
