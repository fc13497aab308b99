#pragma once
// A world for the screens: a secure store in memory that survives restarts, a fixed device id and
// wall clock, the app-wide managers (profile with a few small characters, sound with silent clips,
// ads), the UI hooked to the engine's input, and a player's finger: presses, drags and taps on the
// widget a scene object names, one frame at a time on a 1080 x 1920 screen.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/audio_source.h"
#include "engine/clock.h"
#include "engine/device_id.h"
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "profile/character.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"
#include "profile/time_manager.h"
#include "services/ad_manager.h"
#include "services/sound_manager.h"

namespace screenstest {

inline constexpr int kW = 1080, kH = 1920;

struct TestCharacter {
    std::string name;
    hopper::UnlockType type = hopper::UnlockType::FREE;
    int price = 0;
    bool enableInfo = false;
};

class ScreensTest : public ::testing::Test {
protected:
    // Each start of the app is a world (a game) of its own over the same store; the clock and the
    // templates belong to the test and are shared with every start.
    void SetUp() override {
        engine::Clock::SetSourceForTests([this] { return now_; });
        (void)engine::Templates::Count();  // the test's template store, which every start shares
        StartApp();
        engine::Random::InitState(3);
    }
    void TearDown() override {
        engine::EventLog::SetSink(nullptr);
        world_.reset();
    }

    // The app closes (saving what it stored) and opens again with a fresh world.
    void Restart() {
        ASSERT_TRUE(engine::PlayerPrefs::Save().ok());
        engine::EventLog::SetSink(nullptr);
        world_.reset();
        events.clear();
        StartApp();
    }

    // A new install: nothing saved, a fresh world.
    void NewInstall() {
        world_.reset();
        shelf_ = std::make_shared<engine::MemoryPrefsStorage::Shelf>();
        events.clear();
        StartApp();
    }

    // The small characters the tests browse: a free one, a coin one and a mystery-box one.
    std::vector<TestCharacter> characters = {
        {"hen"}, {"cat", hopper::UnlockType::COIN, 100}, {"owl", hopper::UnlockType::MYSTERYBOX, 1000, true}};

    // The app-wide managers, as the first scene makes them.
    void AddManagers(int coins = 0, int selected = 0) {
        world_->BeginBuild();
        auto& profile = world_->CreateGameObject("GlobalManager").AddComponent<hopper::GlobalManager>();
        for (const TestCharacter& c : characters) profile.characters.push_back(Template(c));
        engine::GameObject& so = world_->CreateGameObject("SoundManager");
        so.AddComponent<engine::AudioSource>();
        auto& sm = so.AddComponent<hopper::SoundManager>();
        hopper::Sound* all[] = {&sm.theme,    &sm.jump,      &sm.trapExplosion, &sm.trapSpike,
                                &sm.trapLava, &sm.coin,      &sm.armor,         &sm.fall,
                                &sm.hornCar,  &sm.button,    &sm.spinWheel,     &sm.reward,
                                &sm.unlock,   &sm.birdTweet, &sm.eagleComing,   &sm.gameOver};
        const char* names[] = {"theme",  "jump",      "trapExplosion", "trapSpike", "trapLava",  "coin",
                               "armor",  "fall",      "hornCar",       "button",    "spinWheel", "reward",
                               "unlock", "birdTweet", "eagleComing",   "gameOver"};
        for (size_t i = 0; i < std::size(all); ++i) all[i]->clip = Clip(names[i]);
        ads = &world_->CreateGameObject("AdManager").AddComponent<hopper::AdManager>();
        world_->EndBuild();
        hopper::Crypto::SetInt(hopper::Helper::Const::KEY_COIN(), coins);
        hopper::GlobalManager::Instance->currentCharacterIndex = selected;
    }
    hopper::TimeManager& AddTimer() {
        return world_->CreateGameObject("TimeManager").AddComponent<hopper::TimeManager>();
    }
    hopper::GlobalManager& profile() { return *hopper::GlobalManager::Instance; }

    // ---- the player's finger
    void Press(glm::vec2 p) {
        engine::InputFrame f = Blank();
        f.pointerDown = f.pointerHeld = true;
        f.pointerPosition = p;
        f.touches.push_back({0, p, engine::TouchPhase::Began});
        Step(f);
        finger_ = p;
    }
    void MoveTo(glm::vec2 p) {
        engine::InputFrame f = Blank();
        f.pointerHeld = true;
        f.pointerPosition = p;
        f.touches.push_back({0, p, engine::TouchPhase::Moved});
        Step(f);
        finger_ = p;
    }
    void Release() {
        engine::InputFrame f = Blank();
        f.pointerUp = true;
        f.pointerPosition = finger_;
        Step(f);
    }
    // A release as a browser reports it: the lifting finger is still listed, as ended, this frame.
    void ReleaseListed() {
        engine::InputFrame f = Blank();
        f.pointerUp = true;
        f.pointerPosition = finger_;
        f.touches.push_back({0, finger_, engine::TouchPhase::Ended});
        Step(f);
    }
    // A press and a release on the centre of the visible widget named so; false when there is none.
    bool Tap(const std::string& name) {
        std::optional<glm::vec2> at = engine::ui::UISystem::Locate(*world_, name);
        if (!at) return false;
        Press(*at);
        Release();
        return true;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Step(Blank());
    }
    void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }

    // ---- what the player sees
    engine::GameObject* Object(const std::string& name) { return world_->Find(name); }
    // Visible: the object is in the scene and active in the hierarchy.
    bool Shown(const std::string& name) {
        engine::GameObject* g = Object(name);
        return g && g->activeInHierarchy();
    }
    // The first object of that name, shown or not.
    engine::GameObject* AnyObject(const std::string& name) {
        engine::GameObject* g = nullptr;
        world_->ForEachObject([&](engine::GameObject& o) {
            if (!g && o.name() == name) g = &o;
        });
        return g;
    }
    // A label's text, shown or not; a button's caption.
    std::string TextOf(const std::string& name) {
        engine::GameObject* g = AnyObject(name);
        auto* t = g ? g->GetComponentInChildren<engine::ui::Text>(true) : nullptr;
        return t ? t->text : "<no label " + name + ">";
    }
    // The sounds started, by name and volume.
    std::vector<std::pair<std::string, float>> Sounds() const {
        std::vector<std::pair<std::string, float>> out;
        for (const auto& e : events)
            if (e["event"] == "sound")
                out.push_back({e["name"].get<std::string>(), e["volume"].get<float>()});
        return out;
    }
    int Count(const std::string& sound) const {
        int n = 0;
        for (auto& [name, volume] : Sounds()) n += name == sound;
        return n;
    }

    engine::World& world() { return *world_; }

    std::vector<nlohmann::json> events;
    hopper::AdManager* ads = nullptr;
    engine::LocalTime now_ = engine::MakeLocalTime(2026, 12, 22, 10, 0, 0);

private:
    void StartApp() {
        world_ = std::make_unique<engine::World>();
        engine::World::SetCurrent(world_.get());
        engine::DeviceId::Set("5c2ee2501234567890abcdef01234567");
        engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>(shelf_));
        engine::EventLog::SetSink([this](const std::string& type, nlohmann::json fields) {
            fields["event"] = type;
            events.push_back(std::move(fields));
        });
        engine::ui::UISystem::Install(*world_);
        engine::Input::SetFrame(Blank());
        // The scenes the screens open: empty here, the tests read which one was asked for.
        for (const char* s : {"InMenuV2", "InGame", "InSpin", "InSetting", "InMenu", "InCharacter"})
            world_->RegisterScene(s, [](engine::World&) {});
    }
    static engine::InputFrame Blank() {
        engine::InputFrame f;
        f.screenWidth = kW;
        f.screenHeight = kH;
        return f;
    }
    void Step(engine::InputFrame f) {
        engine::Input::SetFrame(std::move(f));
        world_->Frame(1.0 / 60.0);
    }
    static engine::AudioClipPtr Clip(const char* name) {
        auto c = std::make_shared<engine::AudioClip>();
        c->name = name;
        c->sampleRate = 100;
        c->samples.assign(1, 0.0f);  // over within a frame: volumes never stack
        return c;
    }
    engine::Prefab Template(const TestCharacter& def) {
        engine::GameObject& t = engine::Templates::Create("character_" + def.name);
        auto& c = t.AddComponent<hopper::Character>();
        c.characterName = def.name;
        c.unlockType = def.type;
        c.price = def.price;
        c.enableInfo = def.enableInfo;
        c.textInfo = "How to win the " + def.name;
        t.AddComponent<engine::MeshFilter>();
        t.AddComponent<engine::MeshRenderer>();
        return &t;
    }

    std::shared_ptr<engine::MemoryPrefsStorage::Shelf> shelf_ =
        std::make_shared<engine::MemoryPrefsStorage::Shelf>();
    std::unique_ptr<engine::World> world_;
    glm::vec2 finger_{0.0f};
};

}  // namespace screenstest
