/*
 * Makes clip samples on demand and implements an audio device that logs calls instead of sounding
 * them. Most calls change the source's entry in sources_ first and then go through Note, which
 * stamps the event with the resulting mute and volume and hands it to the virtual Record. The
 * app-wide device sits in the current context and starts as a recording one.
 */
#include "engine/audio.h"

#include "engine/context.h"

namespace engine {

const std::vector<float>& AudioClip::Samples() const {
    // Clearing make afterwards means the generator runs once and lets go of what it captured. Both
    // members are mutable because clips are shared as const.
    if (make) {
        samples = make();
        make = nullptr;
    }
    return samples;
}

float AudioClip::length() const {
    if (sampleRate <= 0) return 0.0f;
    // A pending clip with madeSize 22050 at 44100 Hz reports 0.5 seconds without being made. Once
    // made, the real sample count is used instead.
    const size_t n = make && madeSize > 0 ? madeSize : Samples().size();
    return static_cast<float>(static_cast<double>(n) / sampleRate);
}

bool AudioClip::empty() const {
    // A declared size is taken as proof of sound; without one, asking makes the samples.
    return make && madeSize > 0 ? false : Samples().empty();
}

int RecordingAudioDevice::CreateSource() {
    // Ids count up from 1 and are not reused, so a stale id cannot reach a newer source.
    int id = nextSource_++;
    sources_[id] = State{};
    Note(Kind::CreateSource, id);
    return id;
}

void RecordingAudioDevice::DestroySource(int source) {
    // Noted before the erase, while the source's mute and volume can still be read.
    Note(Kind::DestroySource, source);
    sources_.erase(source);
}

void RecordingAudioDevice::Play(int source, const AudioClipPtr& clip, bool loop) {
    // A null or empty clip stops whatever the source was playing, yet the call is still logged.
    if (auto it = sources_.find(source); it != sources_.end())
        it->second.main = clip && !clip->empty() ? Main::Playing : Main::Stopped;
    Note(Kind::Play, source, clip, 1.0f, loop);
}

void RecordingAudioDevice::Pause(int source) {
    if (auto it = sources_.find(source); it != sources_.end() && it->second.main == Main::Playing)
        it->second.main = Main::Paused;
    Note(Kind::Pause, source);
}

// Only a paused clip resumes; after Stop, this leaves the source stopped.
void RecordingAudioDevice::Resume(int source) {
    if (auto it = sources_.find(source); it != sources_.end() && it->second.main == Main::Paused)
        it->second.main = Main::Playing;
    Note(Kind::Resume, source);
}

void RecordingAudioDevice::Stop(int source) {
    if (auto it = sources_.find(source); it != sources_.end()) it->second.main = Main::Stopped;
    Note(Kind::Stop, source);
}

void RecordingAudioDevice::PlayOneShot(int source, const AudioClipPtr& clip, float volumeScale) {
    // The main state is left alone, so a one-shot never makes IsPlaying true.
    Note(Kind::PlayOneShot, source, clip, volumeScale);
}

void RecordingAudioDevice::SetMute(int source, bool mute) {
    if (auto it = sources_.find(source); it != sources_.end()) it->second.muted = mute;
    Note(Kind::SetMute, source);
}

void RecordingAudioDevice::SetVolume(int source, float volume) {
    if (auto it = sources_.find(source); it != sources_.end()) it->second.volume = volume;
    Note(Kind::SetVolume, source);
}

bool RecordingAudioDevice::IsPlaying(int source) const {
    auto it = sources_.find(source);
    return it != sources_.end() && it->second.main == Main::Playing;
}

bool RecordingAudioDevice::IsMuted(int source) const {
    auto it = sources_.find(source);
    return it != sources_.end() && it->second.muted;
}

void RecordingAudioDevice::Note(Kind kind, int source, const AudioClipPtr& clip, float scale, bool loop) {
    Event e;
    e.kind = kind;
    e.source = source;
    if (clip) e.clip = clip->name;
    e.volumeScale = scale;
    e.loop = loop;
    // An unknown source keeps the event's defaults, unmuted at volume 1, and is logged all the
    // same.
    if (auto it = sources_.find(source); it != sources_.end()) {
        e.muted = it->second.muted;
        e.volume = it->second.volume;
    }
    Record(std::move(e));
}

const char* ToString(RecordingAudioDevice::Kind kind) {
    using K = RecordingAudioDevice::Kind;
    switch (kind) {
        case K::CreateSource:
            return "create";
        case K::DestroySource:
            return "destroy";
        case K::Play:
            return "play";
        case K::Pause:
            return "pause";
        case K::Resume:
            return "resume";
        case K::Stop:
            return "stop";
        case K::PlayOneShot:
            return "one_shot";
        case K::SetMute:
            return "mute";
        case K::SetVolume:
            return "volume";
    }
    return "?";
}

namespace {
struct Installed {
    std::unique_ptr<AudioDevice> device = std::make_unique<RecordingAudioDevice>();
};

std::unique_ptr<AudioDevice>& device() {
    return Context::Current().Get<Installed>().device;
}
}  // namespace

void Audio::SetDevice(std::unique_ptr<AudioDevice> d) {
    // Null becomes a fresh recording device, which lets Device() dereference without a check.
    device() = d ? std::move(d) : std::make_unique<RecordingAudioDevice>();
}

AudioDevice& Audio::Device() {
    return *device();
}

}  // namespace engine
