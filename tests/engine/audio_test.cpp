/*
 * Pins down how the audio devices keep track of sources without playing sound. The recording
 * device turns each call into an event carrying the clip name, volume and mute state of that
 * moment, and separately remembers whether a source's main clip is playing. The silent device
 * keeps the playing state but leaves the event list empty. The last test swaps the device behind
 * the static Audio access, which is shared by the whole process.
 */
#include "engine/audio.h"

#include <gtest/gtest.h>

namespace {

using engine::RecordingAudioDevice;
using Kind = RecordingAudioDevice::Kind;

// Makes a clip of constant samples. The name matters most, because events identify their clip by
// it; the sample rate stays at the clip's default.
engine::AudioClipPtr Clip(const char* name, size_t samples = 441) {
    auto c = std::make_shared<engine::AudioClip>();
    c->name = name;
    c->samples.assign(samples, 0.1f);
    return c;
}

// 11025 samples at 22050 per second last 0.5 s.
TEST(AudioClip, LengthIsSamplesOverRate) {
    engine::AudioClip c;
    c.sampleRate = 22050;
    c.samples.resize(11025);
    EXPECT_FLOAT_EQ(c.length(), 0.5f);
    c.sampleRate = 0;  // a broken clip has no length rather than a division by zero
    EXPECT_EQ(c.length(), 0.0f);
}

// Volume and mute are copied into an event when it is made, so changing them later does not alter
// earlier events. The jump keeps volume 0.5 and unmuted although the source is muted right after
// it.
TEST(RecordingAudioDevice, RecordsCallsInOrderWithTheStateAtTheTime) {
    RecordingAudioDevice d;
    int s = d.CreateSource();
    d.Play(s, Clip("theme"), true);
    d.SetVolume(s, 0.5f);
    d.PlayOneShot(s, Clip("jump"), 0.8f);
    d.SetMute(s, true);
    d.PlayOneShot(s, Clip("coin"), 0.25f);
    d.SetMute(s, false);
    d.Pause(s);

    const auto& e = d.events();
    ASSERT_EQ(e.size(), 8u);
    // Eight calls, eight events in the same order, beginning with the creation of the source
    // itself.
    const Kind kinds[] = {Kind::CreateSource, Kind::Play,        Kind::SetVolume, Kind::PlayOneShot,
                          Kind::SetMute,      Kind::PlayOneShot, Kind::SetMute,   Kind::Pause};
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].kind, kinds[i]) << i;
        EXPECT_EQ(e[i].source, s) << i;
    }
    EXPECT_EQ(e[1].clip, "theme");
    EXPECT_TRUE(e[1].loop);
    EXPECT_EQ(e[3].clip, "jump");
    EXPECT_FLOAT_EQ(e[3].volumeScale, 0.8f);
    // The source's volume and the one-shot's scale are kept as two numbers, 0.5 and 0.8, and are
    // not multiplied together.
    EXPECT_FLOAT_EQ(e[3].volume, 0.5f);
    EXPECT_FALSE(e[3].muted);
    EXPECT_EQ(e[5].clip, "coin");
    EXPECT_TRUE(e[5].muted);  // a one-shot asked for while muted is still recorded, marked muted
    EXPECT_FALSE(e[6].muted);

    d.Clear();
    EXPECT_TRUE(d.events().empty());
}

// Follows one source through its states while the second shows that sources do not affect each
// other. Resume works after Pause only: before the first Play and after Stop it leaves the source
// not playing.
TEST(RecordingAudioDevice, MainClipStateFollowsPlayPauseResumeStop) {
    RecordingAudioDevice d;
    int a = d.CreateSource();
    int b = d.CreateSource();
    EXPECT_NE(a, b);
    EXPECT_FALSE(d.IsPlaying(a));
    d.Resume(a);  // nothing to resume
    EXPECT_FALSE(d.IsPlaying(a));
    d.Play(a, Clip("theme"), true);
    EXPECT_TRUE(d.IsPlaying(a));
    EXPECT_FALSE(d.IsPlaying(b));
    d.PlayOneShot(a, Clip("jump"), 1.0f);  // effects do not touch the main clip
    d.Pause(a);
    EXPECT_FALSE(d.IsPlaying(a));
    d.Resume(a);
    EXPECT_TRUE(d.IsPlaying(a));
    d.Stop(a);
    d.Resume(a);  // a stopped clip does not resume
    EXPECT_FALSE(d.IsPlaying(a));
    d.Play(a, nullptr, false);  // no clip: nothing plays
    EXPECT_FALSE(d.IsPlaying(a));
    d.SetMute(b, true);
    EXPECT_TRUE(d.IsMuted(b));
    EXPECT_FALSE(d.IsMuted(a));
    d.DestroySource(b);
    // Source b was muted just before, so this shows that destroying it also discards its mute
    // state.
    EXPECT_FALSE(d.IsMuted(b));
    d.Play(b, Clip("theme"), true);  // a destroyed source stays dead
    EXPECT_FALSE(d.IsPlaying(b));
}

TEST(SilentAudioDevice, KeepsStateButNoEvents) {
    engine::SilentAudioDevice d;
    EXPECT_TRUE(d.IsSilent());
    int s = d.CreateSource();
    d.Play(s, Clip("theme"), true);
    d.PlayOneShot(s, Clip("jump"), 1.0f);
    EXPECT_TRUE(d.IsPlaying(s));
    EXPECT_TRUE(d.events().empty());
}

// The order matters: the first check needs the default device still in place. Passing null brings
// back a recording device, so Device() can still be dereferenced and later tests find the usual
// kind.
TEST(Audio, DefaultsToARecordingDeviceAndFallsBackToOne) {
    EXPECT_NE(dynamic_cast<RecordingAudioDevice*>(&engine::Audio::Device()), nullptr);
    engine::Audio::SetDevice(std::make_unique<engine::SilentAudioDevice>());
    EXPECT_TRUE(engine::Audio::Device().IsSilent());
    engine::Audio::SetDevice(nullptr);
    EXPECT_FALSE(engine::Audio::Device().IsSilent());
    EXPECT_NE(dynamic_cast<RecordingAudioDevice*>(&engine::Audio::Device()), nullptr);
}

}  // namespace
