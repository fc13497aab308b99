/*
 * Drives a SoundManager in a test world and reads back what it sent to a recording audio device.
 * SetUp() puts the device in place before a manager exists, Make() builds a manager with clips of
 * known length and runs the frame that starts it, and the tests then play sounds or flip switches.
 * They check the device's events, the play counts, the audio source and the stored values. Time
 * passes through Frames(), sixty to the second.
 */
#include "services/sound_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/audio.h"
#include "engine/audio_source.h"
#include "tests/services/services_fixture.h"

namespace {

using engine::RecordingAudioDevice;
using hopper::Sound;
using hopper::SoundManager;

// A clip of `seconds` at a coarse rate: only its length matters here.
engine::AudioClipPtr Clip(const char* name, float seconds) {
    auto c = std::make_shared<engine::AudioClip>();
    c->name = name;
    c->sampleRate = 100;
    c->samples.assign(static_cast<size_t>(seconds * 100), 0.0f);
    return c;
}

class SoundManagerTest : public servicestest::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        auto d = std::make_unique<RecordingAudioDevice>();
        // Audio takes ownership of the device, so the plain pointer is taken before the move and
        // is good until TearDown() replaces the device.
        device_ = d.get();
        engine::Audio::SetDevice(std::move(d));
    }
    void TearDown() override {
        ServicesTest::TearDown();
        engine::Audio::SetDevice(nullptr);
    }
    // A manager with every clip set (1 s long unless the test says otherwise), started.
    SoundManager& Make() {
        auto& obj = world().CreateGameObject("SoundManager");
        obj.AddComponent<engine::AudioSource>();
        auto& sm = obj.AddComponent<SoundManager>();
        // Clips must be in place before the frame below: a manager fills the ones still unset from
        // the sound bank when it starts.
        for (Sound* s : {&sm.theme, &sm.jump, &sm.trapExplosion, &sm.trapSpike, &sm.trapLava, &sm.coin,
                         &sm.armor, &sm.fall, &sm.hornCar, &sm.button, &sm.spinWheel, &sm.reward, &sm.unlock,
                         &sm.birdTweet, &sm.eagleComing, &sm.gameOver})
            s->clip = Clip("clip", 1.0f);
        // Events carry the clip's name, so the two sounds whose plays are counted need names of
        // their own.
        sm.jump.clip = Clip("jump", 1.0f);
        sm.coin.clip = Clip("coin", 1.0f);
        Frames(1);
        return sm;
    }
    std::vector<float> OneShotVolumes(const std::string& clip) const {
        std::vector<float> v;
        // Events are kept in play order, so the k-th entry is the k-th play; a dropped play leaves
        // no entry.
        for (const auto& e : device_->events())
            if (e.kind == RecordingAudioDevice::Kind::PlayOneShot && e.clip == clip)
                v.push_back(e.volumeScale);
        return v;
    }
    RecordingAudioDevice* device_ = nullptr;
};

TEST_F(SoundManagerTest, EighthPlayIsDroppedAndASlotFreesAfterSevenTenthsOfTheClip) {
    SoundManager& sm = Make();
    for (int i = 0; i < 8; ++i) sm.PlaySound(sm.jump, true, 0.8f);
    EXPECT_EQ(sm.jump.simultaneousPlayCount, 7);
    EXPECT_EQ(OneShotVolumes("jump").size(), 7u);

    Frames(36);  // 0.6 s: still held
    sm.PlaySound(sm.jump, true, 0.8f);
    EXPECT_EQ(OneShotVolumes("jump").size(), 7u);
    // 36 + 8 frames are 44/60 = 0.73 s, past 0.7 of the one-second clip. The seven plays began
    // together, so their counts end together.
    Frames(8);  // past 0.7 s: every count is released
    EXPECT_EQ(sm.jump.simultaneousPlayCount, 0);
    sm.PlaySound(sm.jump, true, 0.8f);
    EXPECT_EQ(OneShotVolumes("jump").size(), 8u);
}

TEST_F(SoundManagerTest, KthOverlappingCopyPlaysAtTheScaleOverK) {
    SoundManager& sm = Make();
    for (int i = 0; i < 4; ++i) sm.PlaySound(sm.jump, true, 0.8f);
    sm.PlaySound(sm.coin, false, 0.5f);
    sm.PlaySound(sm.coin, false, 0.5f);
    auto jump = OneShotVolumes("jump");
    ASSERT_EQ(jump.size(), 4u);
    // With a scale of 0.8 the four copies play at 0.8, 0.4, 0.267 and 0.2.
    for (size_t k = 1; k <= 4; ++k) EXPECT_FLOAT_EQ(jump[k - 1], 0.8f / static_cast<float>(k));
    EXPECT_EQ(OneShotVolumes("coin"), (std::vector<float>{0.5f, 0.5f}));  // no auto scaling asked
}

TEST_F(SoundManagerTest, TwoSoundsNeverLimitEachOther) {
    SoundManager& sm = Make();
    // Jump is now at its limit. With a shared count the coin would be dropped; with its own it is
    // copy one and plays at 0.5 / 1.
    for (int i = 0; i < 7; ++i) sm.PlaySound(sm.jump, true, 0.8f);
    sm.PlaySound(sm.coin, true, 0.5f);
    EXPECT_EQ(sm.coin.simultaneousPlayCount, 1);
    ASSERT_EQ(OneShotVolumes("coin").size(), 1u);
    EXPECT_FLOAT_EQ(OneShotVolumes("coin")[0], 0.5f);
}

TEST_F(SoundManagerTest, MuteToggledTwiceRestoresStoreAndSourceAndRaisesTrueThenFalse) {
    SoundManager& sm = Make();
    std::vector<bool> raised;
    // The event is static and the handler writes to a local, so it must be removed before the test
    // returns.
    auto h = SoundManager::MuteStatusChanged.Add([&](bool m) { raised.push_back(m); });
    auto* source = sm.GetComponent<engine::AudioSource>();
    ASSERT_FALSE(sm.IsMuted());

    sm.ToggleMute();
    EXPECT_TRUE(sm.IsMuted());
    EXPECT_TRUE(source->mute());
    // The fallback of -1 tells a stored 0 or 1 from a key that was never written.
    EXPECT_EQ(hopper::Crypto::GetInt(hopper::Helper::Const::KEY_MUTE_AUDIO(), -1), 1);
    sm.ToggleMute();
    EXPECT_FALSE(sm.IsMuted());
    EXPECT_FALSE(source->mute());
    EXPECT_EQ(hopper::Crypto::GetInt(hopper::Helper::Const::KEY_MUTE_AUDIO(), -1), 0);
    EXPECT_EQ(raised, (std::vector<bool>{true, false}));
    SoundManager::MuteStatusChanged.Remove(h);
}

TEST_F(SoundManagerTest, MuteAndMusicSwitchSurviveARestart) {
    {
        SoundManager& sm = Make();
        sm.ToggleMute();
        sm.ToggleMusic();
        EXPECT_EQ(sm.musicState, hopper::PlayingState::Paused);
    }
    Restart();
    SoundManager& sm = Make();
    EXPECT_TRUE(sm.IsMuted());
    EXPECT_TRUE(sm.GetComponent<engine::AudioSource>()->mute());  // read back at start
    EXPECT_TRUE(sm.IsMusicOff());
    // The theme starts whatever the switch holds; the switch only pauses and resumes it.
    EXPECT_EQ(sm.musicState, hopper::PlayingState::Playing);
}

TEST_F(SoundManagerTest, StoredValuesOtherThanTheSwitchedOnesCountAsDefaults) {
    // A number the switches do not write is not taken as "on": 7 leaves the sound unmuted and 3
    // leaves the music on.
    hopper::Crypto::SetInt(hopper::Helper::Const::KEY_MUTE_AUDIO(), 7);
    hopper::Crypto::SetInt("MusicPreference", 3);
    SoundManager& sm = Make();
    EXPECT_FALSE(sm.IsMuted());
    EXPECT_FALSE(sm.IsMusicOff());
}

TEST_F(SoundManagerTest, ASecondManagerRemovesItselfAndTheMusicRunsOn) {
    SoundManager& first = Make();
    // Forgets the theme's first start, so a Play event found below would mean that it was started
    // again.
    device_->Clear();
    auto& copy = world().CreateGameObject("SoundManager");
    auto copyRef = copy.ref();
    copy.AddComponent<engine::AudioSource>();
    copy.AddComponent<SoundManager>();
    Frames(2);
    EXPECT_FALSE(copyRef);
    EXPECT_EQ(SoundManager::Instance.get(), &first);
    for (const auto& e : device_->events()) EXPECT_NE(e.kind, RecordingAudioDevice::Kind::Play);
}

TEST_F(SoundManagerTest, UnsetClipsComeFromTheSoundBank) {
    auto& obj = world().CreateGameObject("SoundManager");
    obj.AddComponent<engine::AudioSource>();
    auto& sm = obj.AddComponent<SoundManager>();
    // Set before the first frame, so it must survive the filling that gives the theme and the rest
    // their bank clips.
    sm.coin.clip = Clip("house-coin", 1.0f);
    Frames(1);
    EXPECT_EQ(sm.coin.clip->name, "house-coin");
    ASSERT_TRUE(sm.theme.clip && sm.gameOver.clip);
    EXPECT_EQ(sm.theme.clip->name, "theme");
    EXPECT_EQ(sm.gameOver.clip->name, "gameOver");
}

TEST_F(SoundManagerTest, SoundsStillToComeAreMadeOneACall) {
    auto& obj = world().CreateGameObject("SoundManager");
    obj.AddComponent<engine::AudioSource>();
    auto& sm = obj.AddComponent<SoundManager>();
    Frames(1);
    int calls = 0;
    // The recording device plays the theme without making it: sixteen are left at most.
    while (sm.MakeNextSound()) ASSERT_LE(++calls, 16);
    for (const Sound* s : {&sm.theme, &sm.jump, &sm.coin, &sm.button, &sm.gameOver}) {
        ASSERT_TRUE(s->clip);
        // An unmade bank clip has a maker and no samples; a made one has samples and its maker is
        // gone, so both sides are checked.
        EXPECT_FALSE(s->clip->make) << s->clip->name;
        EXPECT_FALSE(s->clip->samples.empty()) << s->clip->name;
    }
}

}  // namespace
