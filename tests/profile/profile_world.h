#pragma once
// A small world for profile tests: an in-memory store that survives "restarts", the shipped cipher
// settings, a fixed device id, an injected wall clock and helpers for characters and profiles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/device_id.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "profile/character.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"
#include "profile/mystery_box.h"

namespace profiletest {

// Each start of the app is a world (a game) of its own over the same store; the clock and the
// templates belong to the test and are shared with every start.
class ProfileWorld : public ::testing::Test {
protected:
    void SetUp() override {
        now_ = engine::MakeLocalTime(2026, 12, 22, 9, 0, 0);
        engine::Clock::SetSourceForTests([this] { return now_; });
        (void)engine::Templates::Count();  // the test's template store, which every start shares
        StartApp();
        engine::Random::InitState(11);
    }
    void TearDown() override { world_.reset(); }

    // The app closes (saving the store) and starts again over what was saved.
    void Restart() {
        ASSERT_TRUE(engine::PlayerPrefs::Save().ok());
        world_.reset();
        StartApp();
    }

    engine::World& world() { return *world_; }

    // A character template, as the carousel lists them.
    engine::Prefab MakeCharacter(const std::string& name, hopper::UnlockType type = hopper::UnlockType::FREE,
                                 int price = 0) {
        // The returned pointer stays good until TearDown clears the templates.
        engine::GameObject& t = engine::Templates::Create("character_" + name);
        auto& c = t.AddComponent<hopper::Character>();
        c.characterName = name;
        c.unlockType = type;
        c.price = price;
        return &t;
    }

    hopper::GlobalManager& MakeProfile(std::vector<std::shared_ptr<hopper::MisteryBox>> boxes = {},
                                       std::vector<engine::Prefab> characters = {},
                                       bool maxCoinDebug = false) {
        // The fields are filled before EndBuild, so the creation steps find them set.
        world_->BeginBuild();
        auto& p = world_->CreateGameObject("GlobalManager").AddComponent<hopper::GlobalManager>();
        p.misteryBoxes = std::move(boxes);
        p.characters = std::move(characters);
        p.maxCoinDebug = maxCoinDebug;
        world_->EndBuild();
        return p;
    }

    // The unusual default tells a missing entry from a stored 0.
    static int StoredInt(const std::string& name) { return hopper::Crypto::GetInt(name, -12345); }

    engine::LocalTime now_;

private:
    void StartApp() {
        world_ = std::make_unique<engine::World>();
        engine::World::SetCurrent(world_.get());
        engine::DeviceId::Set("feedc0de0123456789abcdef01234567");
        engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>(shelf_));
    }

    // Shared with each storage, so the saved data outlives the one that wrote it.
    std::shared_ptr<engine::MemoryPrefsStorage::Shelf> shelf_ =
        std::make_shared<engine::MemoryPrefsStorage::Shelf>();
    std::unique_ptr<engine::World> world_;
};

}  // namespace profiletest
