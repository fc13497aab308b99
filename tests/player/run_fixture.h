#pragma once
// A tiny run on a hand-built board: a few cell boxes, the real player template and a game manager,
// driven frame by frame with scripted touches.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/player_content.h"
#include "content/templates.h"
#include "engine/asset_reader.h"
#include "engine/device_id.h"
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/mesh.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "player/player_controller.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"

namespace hopper::testing {

inline constexpr int kWidth = 1080;
inline constexpr float kLeftX = kWidth / 4.0f;
inline constexpr float kRightX = 3.0f * kWidth / 4.0f;
inline constexpr float kMiddleX = kWidth / 2.0f;

class RunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::World::SetCurrent(world);
        engine::Random::InitState(7);
        std::string error;
        if (!engine::ModelLibrary::Get("animal_chicken")) {
            auto models = engine::Assets::ReadText("data/models.json");
            ASSERT_TRUE(models.ok()) << models.error();
            ASSERT_TRUE(engine::ModelLibrary::LoadText(*models, "models.json", &error)) << error;
        }
        ASSERT_TRUE(content::BuildPlayerTemplates(&error)) << error;
        engine::EventLog::SetSink([this](const std::string& type, nlohmann::json fields) {
            fields["event"] = type;
            events.push_back(std::move(fields));
        });
        NoTouch();
    }
    // A brand-new world (a game of its own) for the next case of a table.
    void Fresh() {
        TearDown();
        owned_.reset();
        profile = nullptr;
        owned_ = std::make_unique<engine::World>();
        world = owned_.get();
        engine::World::SetCurrent(world);
        events.clear();
        gm = nullptr;
        player = nullptr;
        SetUp();
    }
    // The world's teardown tells nothing to a fixture that is going.
    void TearDown() override { engine::EventLog::SetSink(nullptr); }

    // A land cell with its top face at y = top.
    // (Built inside BeginBuild/EndBuild: a live collider takes its box when it is enabled.)
    engine::GameObject& Cell(int x, int z, const char* tag = "SafeLand", float top = 0.0f) {
        world->BeginBuild();
        engine::GameObject& o = world->CreateGameObject("cell");
        o.SetTag(tag);
        o.transform().SetPosition(glm::vec3(x, top, z));
        auto& box = o.AddComponent<engine::BoxCollider>();
        box.center = glm::vec3(0.0f, -0.5f, 0.0f);
        world->EndBuild();
        return o;
    }
    // A rock standing on a cell: seen by the probe at y = 0.5 and the push at y = 0. A tree is
    // the same without a body: the armored push cannot knock it loose.
    engine::GameObject& Obstacle(int x, int z, bool loose = true) {
        world->BeginBuild();
        engine::GameObject& o = world->CreateGameObject("rock");
        o.SetTag("Obstacle");
        o.transform().SetPosition(glm::vec3(x, 0.0f, z));
        auto& box = o.AddComponent<engine::BoxCollider>();
        box.center = glm::vec3(0.0f, 0.4f, 0.0f);
        box.size = glm::vec3(0.8f, 1.0f, 0.8f);
        if (loose) o.AddComponent<engine::Rigidbody>().isKinematic = true;
        world->EndBuild();
        return o;
    }
    // A flat strip of safe cells from (0,0) along +x and +z.
    void Board(int cells = 6) {
        for (int x = 0; x < cells; ++x)
            for (int z = 0; z < cells; ++z) Cell(x, z);
    }

    // The app-wide profile over an empty in-memory store, with the real characters and a stand-in
    // eagle. Create it before Begin, as a scene does.
    GlobalManager& WithProfile() {
        engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>());
        engine::DeviceId::Set("feedc0de0123456789abcdef01234567");
        eagle = &engine::Templates::Create("eagle");
        world->BeginBuild();
        profile = &world->CreateGameObject("GlobalManager").AddComponent<GlobalManager>();
        profile->characters = content::CharacterTemplates();
        profile->prefabEagle = eagle;
        world->EndBuild();
        return *profile;
    }

    // The run's scene piece at a spawn point of our choosing.
    void Begin(glm::vec3 spawn = glm::vec3(0.0f)) {
        world->BeginBuild();
        engine::GameObject& at = world->CreateGameObject("positionSpawn");
        at.transform().SetPosition(spawn);
        engine::GameObject& obj = world->CreateGameObject("GameManager");
        gm = &obj.AddComponent<GameManager>();
        gm->positionSpawn = at.ref();
        gm->defaultCharacter = content::CharacterTemplates().at(0);
        world->EndBuild();
        player = world->FindObjectOfType<PlayerController>();
        ASSERT_NE(player, nullptr);
        Frames(1);  // Start: the player picks its figure and a first direction
    }

    void Input(std::vector<engine::Touch> touches) {
        engine::InputFrame f;
        f.screenWidth = kWidth;
        f.screenHeight = 1920;
        f.touches = std::move(touches);
        engine::Input::SetFrame(std::move(f));
    }
    void NoTouch() { Input({}); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world->Frame(1.0 / 60.0);
    }
    // One frame with a finger landing at x, then the finger is gone.
    void Tap(float x, int finger = 0) {
        Input({{finger, glm::vec2(x, 960.0f), engine::TouchPhase::Began}});
        Frames(1);
        NoTouch();
    }
    // A tap, then enough touch-free frames for the hop (or bump) to end and be processed.
    void Hop(float x) {
        Tap(x);
        Frames(20);
    }
    glm::vec3 Pos() const { return player->transform().position(); }
    int Count(const std::string& type) const {
        int n = 0;
        for (auto& e : events) n += e["event"] == type;
        return n;
    }
    std::string LastCause() const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if ((*it)["event"] == "die") return (*it)["cause"];
        return "";
    }

    std::unique_ptr<engine::World> owned_ = std::make_unique<engine::World>();
    engine::World* world = owned_.get();
    GameManager* gm = nullptr;
    PlayerController* player = nullptr;
    GlobalManager* profile = nullptr;
    engine::Prefab eagle = nullptr;
    std::vector<nlohmann::json> events;
};

}  // namespace hopper::testing
