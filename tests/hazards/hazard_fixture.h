#pragma once
// A small hand-built board with the real cell, trap and pickup templates, the real player and, when
// a test asks, the profile over an in-memory store and a sound manager whose clips carry names.
#include <memory>
#include <string>

#include "content/hazard_content.h"
#include "content/motion/motion_content.h"
#include "content/world_content.h"
#include "engine/audio.h"
#include "engine/device_id.h"
#include "engine/prefs.h"
#include "hazards/trap_controller.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"
#include "services/sound_manager.h"
#include "tests/player/run_fixture.h"
#include "world/board_manager.h"

namespace hopper::testing {

class HazardFixture : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        std::string error;
        ASSERT_TRUE(content::BuildMotionTemplates(&error)) << error;
        ASSERT_TRUE(content::BuildWorldTemplates(&error)) << error;
        ASSERT_TRUE(content::BuildHazardTemplates(&error)) << error;
    }
    void TearDown() override {
        RunFixture::TearDown();
    }

    // A clone of a template with its root at the cell (x, 0, z).
    engine::GameObject& Put(const char* name, int x, int z) {
        return world->Instantiate(*content::Find(name), glm::vec3(x, 0, z), glm::quat(1, 0, 0, 0));
    }
    // A trap tile; the controller sits on its part below the root.
    TrapController& Trap(const char* name, int x, int z) {
        return *Put(name, x, z).GetComponentInChildren<TrapController>();
    }
    // Real safe cells on every (x, z) of the square except where something else stands.
    void SafeSquare(int n, std::initializer_list<std::pair<int, int>> skip = {}) {
        for (int x = 0; x < n; ++x)
            for (int z = 0; z < n; ++z) {
                bool taken = false;
                for (auto [sx, sz] : skip) taken |= sx == x && sz == z;
                if (!taken) Put(content::kLandSafeA, x, z);
            }
    }

    // The run, with an idle allowance long enough that standing still is never the end of it.
    void Start(glm::vec3 spawn = glm::vec3(0.0f), float idle = 1000.0f) {
        world->BeginBuild();
        engine::GameObject& at = world->CreateGameObject("positionSpawn");
        at.transform().SetPosition(spawn);
        engine::GameObject& obj = world->CreateGameObject("GameManager");
        gm = &obj.AddComponent<GameManager>();
        gm->positionSpawn = at.ref();
        gm->defaultCharacter = content::CharacterTemplates().at(0);
        gm->idleTimer = idle;
        world->EndBuild();
        player = world->FindObjectOfType<PlayerController>();
        ASSERT_NE(player, nullptr);
        Frames(1);
    }

    // The profile over a fresh in-memory store; coins read back from it.
    GlobalManager& Profile() {
        engine::DeviceId::Set("feedc0de0123456789abcdef01234567");
        engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>(
            std::make_shared<engine::MemoryPrefsStorage::Shelf>()));
        world->BeginBuild();
        auto& p = world->CreateGameObject("GlobalManager").AddComponent<GlobalManager>();
        world->EndBuild();
        return p;
    }

    // A sound manager whose sounds are clips named after them: "sound" events say which played.
    void Sounds() {
        world->BeginBuild();
        auto& sm = world->CreateGameObject("SoundManager").AddComponent<SoundManager>();
        auto name = [](hopper::Sound& s, const char* n) {
            auto clip = std::make_shared<engine::AudioClip>();
            clip->name = n;
            s.clip = clip;
        };
        name(sm.birdTweet, "birdTweet");
        name(sm.hornCar, "hornCar");
        name(sm.trapSpike, "trapSpike");
        name(sm.coin, "coin");
        name(sm.eagleComing, "eagleComing");
        world->EndBuild();
    }
    int Played(const std::string& clip) const {
        int n = 0;
        for (auto& e : events) n += e["event"] == "sound" && e["name"] == clip;
        return n;
    }
    int Deaths() const { return Count("die"); }
    float Seconds(float s) {
        int n = static_cast<int>(s * 60.0f + 0.5f);
        Frames(n);
        return n / 60.0f;
    }
    bool Alive() const { return world->FindObjectOfType<PlayerController>() != nullptr; }
    void Armor() {
        player->ActivateInvisibleMode();
        ASSERT_TRUE(player->isInInvincibleMode);
    }
};

}  // namespace hopper::testing
