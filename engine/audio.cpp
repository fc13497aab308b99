#include "engine/audio.h"

namespace engine {

RecordingAudioDevice::State& RecordingAudioDevice::state(int s) {
    if (s < 0) s = 0;
    if (static_cast<size_t>(s) >= states_.size()) states_.resize(static_cast<size_t>(s) + 1);
    return states_[static_cast<size_t>(s)];
}

int RecordingAudioDevice::CreateSource() {
    int id = static_cast<int>(states_.size());
    states_.emplace_back();
    events_.push_back({Event::Kind::Create, id});
    return id;
}
void RecordingAudioDevice::DestroySource(int s) { events_.push_back({Event::Kind::Destroy, s}); }
void RecordingAudioDevice::Play(int s, const AudioClipPtr& clip, bool loop) {
    state(s).playing = true;
    events_.push_back({Event::Kind::Play, s, clip ? clip->name : "", 1.0f, loop, state(s).muted});
}
void RecordingAudioDevice::Pause(int s) {
    state(s).playing = false;
    events_.push_back({Event::Kind::Pause, s, "", 1.0f, false, state(s).muted});
}
void RecordingAudioDevice::Resume(int s) {
    state(s).playing = true;
    events_.push_back({Event::Kind::Resume, s, "", 1.0f, false, state(s).muted});
}
void RecordingAudioDevice::Stop(int s) {
    state(s).playing = false;
    events_.push_back({Event::Kind::Stop, s, "", 1.0f, false, state(s).muted});
}
void RecordingAudioDevice::PlayOneShot(int s, const AudioClipPtr& clip, float v) {
    events_.push_back({Event::Kind::OneShot, s, clip ? clip->name : "", v, false, state(s).muted});
}
void RecordingAudioDevice::SetMute(int s, bool m) {
    state(s).muted = m;
    events_.push_back({Event::Kind::Mute, s, "", 1.0f, false, m});
}
void RecordingAudioDevice::SetVolume(int s, float v) { events_.push_back({Event::Kind::Volume, s, "", v, false, state(s).muted}); }
bool RecordingAudioDevice::IsPlaying(int s) const {
    return s >= 0 && static_cast<size_t>(s) < states_.size() && states_[static_cast<size_t>(s)].playing;
}

namespace {
std::unique_ptr<AudioDevice>& device() {
    static std::unique_ptr<AudioDevice> d = std::make_unique<RecordingAudioDevice>();
    return d;
}
}  // namespace

void Audio::SetDevice(std::unique_ptr<AudioDevice> d) { device() = d ? std::move(d) : std::make_unique<RecordingAudioDevice>(); }
AudioDevice& Audio::Device() { return *device(); }

}  // namespace engine
