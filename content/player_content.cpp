#include "content/player_content.h"

#include <nlohmann/json.hpp>

#include "content/motion/motion_content.h"
#include "content/profile_content.h"
#include "content/templates.h"
#include "content/world_content.h"
#include "engine/animation.h"
#include "engine/asset_reader.h"
#include "engine/context.h"
#include "engine/json_text.h"
#include "engine/mesh.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "flow/game_manager.h"
#include "player/player_controller.h"
#include "profile/character.h"

namespace hopper::content {

namespace {

constexpr const char* kFile = "data/player.json";

struct PlayerData {
    float invincibleTime = 5.0f;
    float idleTimer = 2.0f;
    float fallingSpeed = 10.0f;
    std::string inverseMarkModel = "mark_inverse";
    std::string armorModel = "fx_armor_shield";
    std::string dustModel = "fx_dust";
};

// Read once from the game's data; shared with every world made inside the context that read it.
struct Loaded {
    static constexpr bool kSharedWithNewWorlds = true;
    PlayerData data;
    std::vector<engine::Prefab> characters;
    // The file named in messages: the game's own, or the source a caller parses.
    std::string source;
};

Loaded& loaded() {
    return engine::Context::Current().Get<Loaded>();
}
PlayerData& data() {
    return loaded().data;
}
std::vector<engine::Prefab>& characterList() {
    return loaded().characters;
}
std::string& source() {
    return loaded().source;
}

bool Fail(std::string* error, const std::string& field, const std::string& what) {
    if (error) *error = source() + ": " + field + ": " + what;
    return false;
}

// A number above 0 and at most `hi` (checked as written, before it becomes a float).
bool ReadPositive(const nlohmann::json& j, const char* field, double hi, const char* unit, float& out,
                  std::string* error) {
    const std::string range = "above 0 and at most " + engine::NumberText(hi) + " " + unit;
    if (!j.contains(field)) return Fail(error, field, "missing");
    if (!j[field].is_number()) return Fail(error, field, "must be a number " + range);
    std::optional<float> v = engine::JsonFloat(j[field]);
    if (!v || !(*v > 0.0f) || *v > hi) return Fail(error, field, "must be " + range);
    out = *v;
    return true;
}

bool ReadText(const nlohmann::json& j, const std::string& path, const char* field, std::string& out,
              std::string* error) {
    if (!j.is_object() || !j.contains(field)) return Fail(error, path + field, "missing");
    if (!j[field].is_string() || j[field].get<std::string>().empty())
        return Fail(error, path + field, "must be a text");
    out = j[field].get<std::string>();
    return true;
}

bool ParseText(const std::string& text, PlayerData& d, std::string* error) {
    auto parsed = engine::ParseJsonText(text);
    if (!parsed) return Fail(error, "(file)", parsed.error());
    const nlohmann::json& j = *parsed;
    if (!j.is_object()) return Fail(error, "(file)", "not a JSON object");
    if (!ReadPositive(j, "invincibleTime", 60.0, "seconds", d.invincibleTime, error)) return false;
    if (!ReadPositive(j, "idleTimer", 60.0, "seconds", d.idleTimer, error)) return false;
    if (!ReadPositive(j, "fallingSpeed", 100.0, "cells per second", d.fallingSpeed, error)) return false;
    if (!j.contains("models")) return Fail(error, "models", "missing");
    const auto& m = j["models"];
    if (!ReadText(m, "models.", "inverseMark", d.inverseMarkModel, error)) return false;
    if (!ReadText(m, "models.", "armor", d.armorModel, error)) return false;
    if (!ReadText(m, "models.", "landingDust", d.dustModel, error)) return false;
    for (const auto& [field, model] :
         {std::pair{"models.inverseMark", &d.inverseMarkModel}, std::pair{"models.armor", &d.armorModel},
          std::pair{"models.landingDust", &d.dustModel}})
        if (!engine::ModelLibrary::Get(*model))
            return Fail(error, field, "no model named " + engine::Quoted(*model) + " in data/models.json");
    return true;
}

bool LoadPlayerData(PlayerData& d, std::string* error) {
    auto text = engine::Assets::ReadText(kFile);
    if (!text) {
        if (error) *error = text.error();
        return false;
    }
    source() = engine::Assets::PathOf(kFile);
    return ParseText(*text, d, error);
}

// A visible part: the model (invisible if the art has none of that name) and its renderer.
void AddLook(engine::GameObject& obj, const std::string& model) {
    obj.AddComponent<engine::MeshFilter>().mesh = engine::ModelLibrary::Get(model);
    obj.AddComponent<engine::MeshRenderer>();
}

// The parts every character shares, with the character's model on the root (the controller hands
// it to the "Character" child when the run starts).
engine::GameObject& BuildPlayerTree(const std::string& templateName, const std::string& model,
                                    engine::Prefab dust) {
    const PlayerData& d = data();
    engine::GameObject& root = engine::Templates::Create(templateName);
    root.SetTag(tags::kPlayer);

    auto& controller = root.AddComponent<PlayerController>();
    controller.fallingSpeed = d.fallingSpeed;
    controller.particleJump = dust;

    // From just above the feet to above the head: the rays cast 0.5 above the feet start inside
    // (so they never see the player), the catch rays rising from a trap at y = 0 meet its bottom,
    // and an enemy's horn at y = 1.5 meets its top.
    auto& box = root.AddComponent<engine::BoxCollider>();
    box.center = glm::vec3(0.0f, 0.825f, 0.0f);
    box.size = glm::vec3(0.7f, 1.55f, 0.7f);
    // Kinematic: the hops move the player, the body only makes pickups and relays see it.
    auto& body = root.AddComponent<engine::Rigidbody>();
    body.isKinematic = true;
    body.useGravity = false;

    auto& animator = root.AddComponent<engine::Animator>();
    animator.SetBool(names::kIsJump, false);
    AddHopClip(root);  // the figure's arc, squash and stretch behind "isJump"

    root.AddComponent<engine::MeshFilter>().mesh = engine::ModelLibrary::Get(model);
    root.AddComponent<engine::MeshRenderer>().SetEnabled(false);  // the figure below draws it

    engine::GameObject& figure = engine::Templates::Create(names::kCharacter, &root);
    figure.AddComponent<engine::MeshFilter>();
    figure.AddComponent<engine::MeshRenderer>();

    engine::GameObject& mark = engine::Templates::Create(names::kPropQuestion, &figure);
    mark.transform().SetLocalPosition(glm::vec3(0.0f, 1.3f, 0.0f));
    AddLook(mark, d.inverseMarkModel);
    mark.SetActive(false);

    // The idle timer's last second: the eagle's shadow and the cracking ground (hidden till then).
    engine::GameObject& shadow = engine::Templates::Create(names::kIdleShadow, &root);
    AddLook(shadow, "fx_shadow");
    shadow.GetComponent<engine::MeshRenderer>()->castShadows = false;
    shadow.SetActive(false);
    engine::GameObject& cracks = engine::Templates::Create(names::kIdleCracks, &root);
    AddLook(cracks, "fx_cracks");
    cracks.GetComponent<engine::MeshRenderer>()->castShadows = false;
    cracks.SetActive(false);

    engine::GameObject& shield = engine::Templates::Create(names::kArmor, &root);
    AddLook(shield, d.armorModel);
    AddSpinner(shield, SpinKind::Shield);
    shield.SetActive(false);
    return root;
}

}  // namespace

bool ParsePlayerData(const std::string& text, const std::string& name, std::string* error) {
    PlayerData d;
    source() = name;
    return ParseText(text, d, error);
}

const std::vector<engine::Prefab>& CharacterTemplates() {
    return characterList();
}

glm::vec3 SpawnPoint(int boardRow) {
    return glm::vec3(static_cast<float>(boardRow / 2), 0.0f, static_cast<float>(-(boardRow / 2)));
}

bool BuildPlayerTemplates(std::string* error) {
    PlayerData d;
    if (!LoadPlayerData(d, error)) return false;
    data() = d;
    characterList().clear();

    engine::GameObject& dust = engine::Templates::Create("particleJump");
    // A puff of the dust model thrown round the feet, gone before the hop's closing step clears it.
    for (ParticleEmitter& e : AddBurst(dust, "landingDust").emitters) e.model = d.dustModel;
    Register("particleJump", dust);

    // One template per character of the profile's list, in its order; the profile finds them by name.
    const std::vector<CharacterInfo>& characters = ProfileData().characters;
    if (characters.empty()) {
        if (error) *error = engine::Assets::PathOf(kCharactersFile) + ": no character to play";
        return false;
    }
    // A character whose model is gone would run about invisible.
    for (size_t i = 0; i < characters.size(); ++i)
        if (!engine::ModelLibrary::Get(characters[i].model)) {
            if (error)
                *error = engine::Assets::PathOf(kCharactersFile) + ": characters[" + std::to_string(i) +
                         "].model: no model named " + engine::Quoted(characters[i].model) +
                         " in data/models.json";
            return false;
        }
    Register("player", BuildPlayerTree("player", characters.front().model, &dust));
    for (const CharacterInfo& c : characters) {
        engine::GameObject& tpl = BuildPlayerTree(c.templateName, c.model, &dust);
        c.ApplyTo(tpl.AddComponent<hopper::Character>());
        Register(c.templateName, tpl);
        characterList().push_back(&tpl);
    }
    return true;
}

void AddRun(engine::World& world) {
    const PlayerData& d = data();
    engine::GameObject& spawn = world.CreateGameObject("positionSpawn");
    spawn.transform().SetPosition(SpawnPoint(BoardScene().boardRow));

    engine::GameObject& obj = world.CreateGameObject("GameManager");
    auto& gm = obj.AddComponent<GameManager>();
    gm.positionSpawn = spawn.ref();
    gm.invincibleTime = d.invincibleTime;
    gm.idleTimer = d.idleTimer;
    if (!characterList().empty()) gm.defaultCharacter = characterList().front();
}

}  // namespace hopper::content
