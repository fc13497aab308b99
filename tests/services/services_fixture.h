#pragma once
// A world with a fresh secure store in memory (fixture cipher settings, a fixed device id), for the
// service managers. A "restart" keeps the saved entries and starts a new world over them.
#include <gtest/gtest.h>

#include <memory>

#include "engine/asset_reader.h"
#include "engine/device_id.h"
#include "engine/event_log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/helper.h"

namespace servicestest {

class ServicesTest : public ::testing::Test {
protected:
    // Each start of the app is a world (a game) of its own over the same store, reading the
    // test's cipher settings.
    void SetUp() override {
        engine::Assets::SetDir(HOPPER_FIXTURE_DIR "/cipher");
        NewWorld();
        engine::Random::InitState(7);
    }
    void TearDown() override {
        engine::EventLog::SetSink(nullptr);
        world_.reset();
    }

    void OpenStore() {
        engine::DeviceId::Set("0123456789abcdef0123456789abcdef");
        engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>(shelf_));
        hopper::Crypto::Init();
    }
    void NewWorld() {
        world_.reset();
        world_ = std::make_unique<engine::World>();
        engine::World::SetCurrent(world_.get());
        OpenStore();
    }
    // The app closes and starts again over what it saved.
    void Restart() {
        ASSERT_TRUE(engine::PlayerPrefs::Save().ok());
        NewWorld();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->Frame(1.0 / 60.0);
    }
    engine::World& world() { return *world_; }

    std::shared_ptr<engine::MemoryPrefsStorage::Shelf> shelf_ =
        std::make_shared<engine::MemoryPrefsStorage::Shelf>();
    std::unique_ptr<engine::World> world_;
};

}  // namespace servicestest
